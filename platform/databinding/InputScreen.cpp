#include "platform/databinding/InputScreen.h"

#include "platform/databinding/DataBindingInternal.h"

#include <cstring>
#include <cwctype>

namespace altova {
namespace {

const wchar_t kDtdProhibited[] = L"DTD is prohibited.";

// The document's code units as the parser will see them: bytes, or 16-bit units in either order.
class Units
{
public:
    Units(const uint8_t* data, size_t size) : m_data(data), m_size(size)
    {
        if (Starts("\xFF\xFE"))
            Set(2, false, 2);
        else if (Starts("\xFE\xFF"))
            Set(2, true, 2);
        else if (Starts("\xEF\xBB\xBF"))
            Set(1, false, 3);
        else if (Starts(std::string("<\0", 2)))
            Set(2, false, 0);
        else if (Starts(std::string("\0<", 2)))
            Set(2, true, 0);
    }

    // UCS-4 and EBCDIC announce themselves in the first four bytes.
    bool Unreadable() const
    {
        return Starts(std::string("\0\0\xFE\xFF", 4)) || Starts(std::string("\xFF\xFE\0\0", 4)) ||
               Starts(std::string("\0\0\0<", 4)) || Starts(std::string("<\0\0\0", 4)) || Starts("\x4C\x6F\xA7\x94");
    }
    bool Wide() const { return m_width == 2; }
    size_t Count() const { return (m_size - m_start) / m_width; }
    unsigned At(size_t i) const
    {
        const uint8_t* p = m_data + m_start + i * m_width;
        return m_width == 1 ? p[0] : (m_bigEndian ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8));
    }
    bool Matches(size_t i, const char* text) const
    {
        for (size_t k = 0; text[k]; ++k)
            if (i + k >= Count() || At(i + k) != static_cast<unsigned char>(text[k]))
                return false;
        return true;
    }
    size_t Find(size_t from, const char* text) const
    {
        for (size_t i = from; i < Count(); ++i)
            if (Matches(i, text))
                return i;
        return Count();
    }

private:
    bool Starts(const std::string& prefix) const
    {
        return m_size >= prefix.size() && std::string(reinterpret_cast<const char*>(m_data), prefix.size()) == prefix;
    }
    void Set(size_t width, bool bigEndian, size_t start)
    {
        m_width = width;
        m_bigEndian = bigEndian;
        m_start = start;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_width = 1;
    bool m_bigEndian = false;
    size_t m_start = 0;
};

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// The encodings whose markup characters are the ASCII ones this screen reads.
bool AcceptedEncoding(const std::wstring& name, bool wide)
{
    const std::wstring upper = Upper(name);
    if (wide)
        return upper == L"UTF-16" || upper == L"UTF-16LE" || upper == L"UTF-16BE" || upper == L"UCS-2" ||
               upper == L"ISO-10646-UCS-2";
    if (upper == L"UTF-8" || upper == L"US-ASCII" || upper == L"ASCII")
        return true;
    if (upper.compare(0, 9, L"ISO-8859-") == 0 && upper.size() > 9 && upper.size() <= 11)
        return upper.find_first_not_of(L"0123456789", 9) == std::wstring::npos;
    return upper.size() == 12 && upper.compare(0, 11, L"WINDOWS-125") == 0 && upper[11] >= L'0' && upper[11] <= L'8';
}

// A pseudo-attribute of an XML declaration spanning [begin, end), at most 64 characters of it;
// empty when absent.
std::wstring PseudoAttribute(const Units& units, size_t begin, size_t end, const char* attribute)
{
    const size_t at = units.Find(begin, attribute);
    if (at >= end)
        return std::wstring();
    size_t i = at + strlen(attribute);
    while (i < end && (IsSpace(units.At(i)) || units.At(i) == '='))
        ++i;
    if (i >= end || (units.At(i) != '"' && units.At(i) != '\''))
        return std::wstring();
    const unsigned quote = units.At(i++);
    std::wstring name;
    while (i < end && units.At(i) != quote && name.size() < 64)
        name += static_cast<wchar_t>(units.At(i++));
    return name;
}

} // namespace

std::wstring InputScreen::Check(const uint8_t* data, size_t size)
{
    if (size > kMaxDocumentBytes)
        return L"The document is larger than " + std::to_wstring(kMaxDocumentBytes) + L" bytes.";
    const Units units(data, size);
    if (units.Unreadable())
        return L"The document's encoding is not supported.";

    size_t i = 0;
    if (units.Matches(0, "<?xml") && units.Count() > 5 && IsSpace(units.At(5)))
    {
        const size_t end = units.Find(5, "?>");
        const std::wstring encoding = PseudoAttribute(units, 5, end, "encoding");
        if (!encoding.empty() && !AcceptedEncoding(encoding, units.Wide()))
            return L"The encoding '" + encoding + L"' is not supported.";
        // Only XML 1.0, as the Windows DOM reads it; Wine's DOM writes past a buffer on the stack
        // when it meets a version text of two dozen characters or more.
        const std::wstring version = PseudoAttribute(units, 5, end, "version");
        if (!version.empty() && version != L"1.0")
            return L"The XML version '" + version + L"' is not supported.";
        i = end + 2;
    }
    // The prolog: only comments, processing instructions and white space may stand before the
    // root element; a "<!" that opens no comment is a document type declaration.
    while (i < units.Count())
    {
        if (units.At(i) == 0)
            return L"The document's encoding is not supported.";  // 16-bit text without a mark
        if (IsSpace(units.At(i)))
            ++i;
        else if (units.Matches(i, "<!--"))
            i = units.Find(i + 4, "-->") + 3;
        else if (units.Matches(i, "<!"))
            return kDtdProhibited;
        else if (units.Matches(i, "<?"))
            i = units.Find(i + 2, "?>") + 2;
        else
            break;  // the root element, or text the parser will refuse
    }
    return std::wstring();
}

} // namespace altova
