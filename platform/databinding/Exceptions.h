// The binding runtime's exception family. Every failure of a typed access or of a whole-document
// operation that is not a COM error travels as one of these; callers catch altova::Exception at
// their interface and turn it into a result code.
#pragma once

#include <stdexcept>
#include <string>

namespace altova {

class Exception : public std::runtime_error
{
public:
    explicit Exception(const std::wstring& message, int code = 0);

    const std::wstring& message() const { return m_message; }
    int code() const { return m_code; }

private:
    std::wstring m_message;
    int m_code;
};

// A document could not be read (parse error, refused content, unreadable file).
class DataSourceUnavailableException : public Exception
{
public:
    using Exception::Exception;
};

// A document could not be created or written.
class DataTargetUnavailableException : public Exception
{
public:
    using Exception::Exception;
};

class InvalidOperationException : public Exception
{
public:
    using Exception::Exception;
};

// A value could not be converted between text and a typed value.
class ConversionException : public Exception
{
public:
    using Exception::Exception;
};

class StringParseException : public ConversionException
{
public:
    using ConversionException::ConversionException;
};

class OutOfRangeException : public ConversionException
{
public:
    using ConversionException::ConversionException;
};

class ValueNotRepresentableException : public ConversionException
{
public:
    using ConversionException::ConversionException;
};

} // namespace altova
