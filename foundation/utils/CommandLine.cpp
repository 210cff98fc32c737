/*
 * Splits a command line with CommandLineToArgvW into the program path, the first argument, the
 * text from that argument to the end, and a map from option names to values. CArgvHolder frees the
 * split array when Parse returns. The getters only read what the constructor stored.
 */
#include "foundation/winapi/KernelApi.h"

#include "foundation/utils/CommandLine.h"
#include "foundation/utils/StringUtils.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <cstdlib>

namespace KvUtils {

namespace {
// Holds the array that CommandLineToArgvW allocates.
class CArgvHolder {
public:
    // m_count is declared before m_argv, so its zero is in place before CommandLineToArgvW writes
    // the element count into it.
    explicit CArgvHolder(const wchar_t* commandLine) : m_argv(CommandLineToArgvW(commandLine, &m_count)) {}
    ~CArgvHolder()
    {
        if (m_argv != nullptr) LocalFree(m_argv);
    }
    CArgvHolder(const CArgvHolder&) = delete;
    CArgvHolder& operator=(const CArgvHolder&) = delete;

    // A split that yields no elements is treated like a failed split.
    bool Valid() const { return m_argv != nullptr && m_count > 0; }
    int Count() const { return m_count; }
    const wchar_t* operator[](int i) const { return m_argv[i]; }

private:
    int m_count = 0;
    wchar_t** m_argv;
};
} // namespace

CCommandLine::CCommandLine(const wchar_t* commandLine)
{
    // If the kernel wrapper also gives null, every field stays empty.
    if (commandLine == nullptr) commandLine = g_pKernelApi->GetCommandLine();
    if (commandLine != nullptr) Parse(commandLine);
}

CCommandLine::~CCommandLine() = default;

void CCommandLine::Parse(const wchar_t* commandLine)
{
    const CArgvHolder argv(commandLine);
    if (!argv.Valid()) return;

    m_programPath = argv[0];
    if (argv.Count() >= 2) {
        m_firstArgument = argv[1];
        const std::wstring whole(commandLine);
        // The argument text starts at the first place where the first argument's text appears in
        // the whole line. When it is not found, the whole line is used.
        const size_t at = whole.find(m_firstArgument);
        m_argumentText = at == std::wstring::npos ? whole : whole.substr(at);
    }

    // An option waits for its value until the next plain element; a repeated option starts empty again.
    CommandLineOptions::iterator pending = m_options.end();
    // Element 0 is the program path and is not scanned for options.
    for (int i = 1; i < argv.Count(); ++i) {
        const wchar_t* element = argv[i];
        if (element[0] == L'/' || element[0] == L'-') {
            const std::wstring name(element + 1);
            // A bare "/" or "-" is skipped without ending the wait, so in "-a - x" option a still
            // gets x.
            if (name.empty()) continue;
            // A plain element with no option waiting is ignored. In "-a -b x y", a stays empty, b
            // gets x, and y is dropped.
            pending = m_options.insert_or_assign(name, std::wstring()).first;
        } else if (pending != m_options.end()) {
            pending->second = element;
            pending = m_options.end();
        }
    }
}

bool CCommandLine::GetOption(const std::wstring& name, long& value) const
{
    const CommandLineOptions::const_iterator found = m_options.find(name);
    if (found == m_options.end()) return false;
    // An option given without a value yields 0 and still returns true.
    value = CStringUtils::LeadingInt32(found->second);
    return true;
}

bool CCommandLine::GetOption(const std::wstring& name, std::wstring& value) const
{
    const CommandLineOptions::const_iterator found = m_options.find(name);
    if (found == m_options.end()) return false;
    value = found->second;
    return true;
}

bool CCommandLine::HasOption(const std::wstring& name) const { return m_options.find(name) != m_options.end(); }

const CommandLineOptions& CCommandLine::GetOptions() const { return m_options; }

const std::wstring& CCommandLine::GetFirstArgument() const { return m_firstArgument; }

const std::wstring& CCommandLine::GetArgumentText() const { return m_argumentText; }

const std::wstring& CCommandLine::GetProgramPath() const { return m_programPath; }

} // namespace KvUtils
