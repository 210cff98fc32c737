// The runtime's value formatters. A schema set holds one reference per built-in value family
// (FormatterFamily); each member's data type points at the reference of its family, so the
// formatter is chosen by the schema, not by the caller.
#pragma once

#include "platform/databinding/DateTime.h"
#include "platform/databinding/SchemaInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace altova {

class ValueFormatter
{
public:
    virtual ~ValueFormatter() = default;
    virtual std::wstring FormatDateTime(const DateTime& value) const = 0;
    virtual std::wstring FormatBool(bool value) const = 0;
    virtual std::wstring FormatInt(int64_t value) const = 0;
    virtual std::wstring FormatUInt(uint64_t value) const = 0;
    virtual std::wstring FormatDouble(double value) const = 0;
    virtual std::wstring FormatBinary(const std::vector<uint8_t>& value) const = 0;
    // Reads a binary value back in this formatter's lexical form (Base64, or hex for hexBinary).
    virtual std::vector<uint8_t> ParseBinary(const std::wstring& text) const = 0;
};

// The general formatter: xs:dateTime form, "true"/"false", decimal integers, Base64 bytes.
class XmlFormatter : public ValueFormatter
{
public:
    std::wstring FormatDateTime(const DateTime& value) const override;
    std::wstring FormatBool(bool value) const override;
    std::wstring FormatInt(int64_t value) const override;
    std::wstring FormatUInt(uint64_t value) const override;
    std::wstring FormatDouble(double value) const override;
    std::wstring FormatBinary(const std::vector<uint8_t>& value) const override;
    std::vector<uint8_t> ParseBinary(const std::wstring& text) const override;
};

class XmlIntegerFormatter : public XmlFormatter
{
};

class XmlHexBinaryFormatter : public XmlFormatter
{
public:
    std::wstring FormatBinary(const std::vector<uint8_t>& value) const override;
    std::vector<uint8_t> ParseBinary(const std::wstring& text) const override;
};

class XmlDateFormatter : public XmlFormatter
{
public:
    std::wstring FormatDateTime(const DateTime& value) const override;
};

class XmlTimeFormatter : public XmlFormatter
{
public:
    std::wstring FormatDateTime(const DateTime& value) const override;
};

class XmlGYearFormatter : public XmlFormatter
{
public:
    std::wstring FormatDateTime(const DateTime& value) const override;
};

class XmlGMonthFormatter : public XmlFormatter
{
public:
    std::wstring FormatDateTime(const DateTime& value) const override;
};

class XmlGDayFormatter : public XmlFormatter
{
public:
    std::wstring FormatDateTime(const DateTime& value) const override;
};

class XmlGYearMonthFormatter : public XmlFormatter
{
public:
    std::wstring FormatDateTime(const DateTime& value) const override;
};

class XmlGMonthDayFormatter : public XmlFormatter
{
public:
    std::wstring FormatDateTime(const DateTime& value) const override;
};

// The runtime's formatter instances. Their addresses are constants, so a set's formatter
// references are filled during constant initialisation, before any document exists.
extern const XmlFormatter xmlFormatter;
extern const XmlIntegerFormatter xmlIntegerFormatter;
extern const XmlHexBinaryFormatter xmlHexBinaryFormatter;
extern const XmlDateFormatter xmlDateFormatter;
extern const XmlTimeFormatter xmlTimeFormatter;
extern const XmlGYearFormatter xmlGYearFormatter;
extern const XmlGMonthFormatter xmlGMonthFormatter;
extern const XmlGDayFormatter xmlGDayFormatter;
extern const XmlGYearMonthFormatter xmlGYearMonthFormatter;
extern const XmlGMonthDayFormatter xmlGMonthDayFormatter;

// The formatter that a family's reference is set to.
const ValueFormatter* DefaultFormatterOf(FormatterFamily family);

} // namespace altova
