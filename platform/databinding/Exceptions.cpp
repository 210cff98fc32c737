#include "platform/databinding/Exceptions.h"

#include <windows.h>

namespace altova {
namespace {

// what() carries the message as UTF-8, so a narrow log line loses nothing.
std::string NarrowMessage(const std::wstring& message)
{
    if (message.empty())
        return std::string();
    const int wideLength = static_cast<int>(message.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, message.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string result(length > 0 ? length : 0, '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, message.data(), wideLength, &result[0], length, nullptr, nullptr);
    return result;
}

} // namespace

Exception::Exception(const std::wstring& message, int code)
    : std::runtime_error(NarrowMessage(message)), m_message(message), m_code(code)
{
}

} // namespace altova
