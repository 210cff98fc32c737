#pragma once
// Base64 (RFC 4648, standard alphabet, padded, no line breaks) for Basic credentials. Each character
// contributes its low 8 bits, so the first 256 code points come out as ISO 8859-1 bytes.

#include <cstddef>
#include <string>

namespace KvCrypt {

template <typename TChar>
class CBase64 {
public:
    CBase64() {}
    virtual ~CBase64() {}

    const TChar* Encode(const TChar* text, size_t count)
    {
        static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        m_Output.clear();
        m_Output.reserve((count + 2) / 3 * 4);
        for (size_t i = 0; i < count; i += 3) {
            const size_t left = count - i;
            const unsigned b0 = static_cast<unsigned>(text[i]) & 0xFF;
            const unsigned b1 = left > 1 ? static_cast<unsigned>(text[i + 1]) & 0xFF : 0;
            const unsigned b2 = left > 2 ? static_cast<unsigned>(text[i + 2]) & 0xFF : 0;
            const unsigned group = (b0 << 16) | (b1 << 8) | b2;
            m_Output += static_cast<TChar>(kAlphabet[(group >> 18) & 0x3F]);
            m_Output += static_cast<TChar>(kAlphabet[(group >> 12) & 0x3F]);
            m_Output += left > 1 ? static_cast<TChar>(kAlphabet[(group >> 6) & 0x3F]) : static_cast<TChar>('=');
            m_Output += left > 2 ? static_cast<TChar>(kAlphabet[group & 0x3F]) : static_cast<TChar>('=');
        }
        return m_Output.c_str();
    }

    size_t GetLength() const { return m_Output.size(); }

private:
    std::basic_string<TChar> m_Output;
};

} // namespace KvCrypt
