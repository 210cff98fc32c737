#pragma once
// The program's command line, parsed once: options introduced by "/" or "-" (names without
// regard to case), each with an optional value, plus the program path, first argument and
// argument text.

#include <cwchar>
#include <map>
#include <string>

namespace KvUtils {

// Compares the common length without case, then orders the shorter name first.
struct OptionNameLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const
    {
        const size_t common = a.size() < b.size() ? a.size() : b.size();
        const int order = _wcsnicmp(a.c_str(), b.c_str(), common);
        if (order != 0) return order < 0;
        return a.size() < b.size();
    }
};

typedef std::map<std::wstring, std::wstring, OptionNameLess> CommandLineOptions;

class CCommandLine {
public:
    // commandLine null: the process's own command line (through the kernel wrapper).
    explicit CCommandLine(const wchar_t* commandLine = nullptr);
    virtual ~CCommandLine();

    // Numeric value: signed decimal with leading blanks and a sign, in ASCII digits; no digits give 0.
    // True whenever the option exists.
    virtual bool GetOption(const std::wstring& name, long& value) const;
    virtual bool GetOption(const std::wstring& name, std::wstring& value) const;
    virtual bool HasOption(const std::wstring& name) const;
    virtual const CommandLineOptions& GetOptions() const;
    virtual const std::wstring& GetFirstArgument() const;
    virtual const std::wstring& GetArgumentText() const;
    virtual const std::wstring& GetProgramPath() const;

private:
    void Parse(const wchar_t* commandLine);

    CommandLineOptions m_options;
    std::wstring m_firstArgument;
    std::wstring m_programPath;
    std::wstring m_argumentText;
};

} // namespace KvUtils
