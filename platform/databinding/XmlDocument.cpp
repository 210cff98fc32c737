// The wrapper header brings winsock2.h, which must come before windows.h.
#include "foundation/winapi/ComApi.h"

#include "platform/databinding/XmlDocument.h"
#include "platform/databinding/Exceptions.h"
#include "platform/databinding/InputScreen.h"
#include "platform/databinding/MsXmlGuids.h"
#include "platform/databinding/XmlWriter.h"

#include <cwctype>
#include <vector>

namespace altova {
namespace {

using DocumentPtr = ComPtr<IXMLDOMDocument2>;

// Not every DOM knows every property (Wine's ignores these): the input screen refuses DTDs and the
// parser bounds the depth whatever the property answers.
void SetProperty(IXMLDOMDocument2* document, const wchar_t* name, bool value)
{
    // The HRESULT of setProperty is not checked, so a DOM that rejects the name carries on.
    Variant setting;
    setting.Get().vt = VT_BOOL;
    setting.Get().boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    document->setProperty(Bstr(name).Get(), setting.Get());
}

void SetProperty(IXMLDOMDocument2* document, const wchar_t* name, long value)
{
    Variant setting;
    setting.Get().vt = VT_I4;
    setting.Get().lVal = value;
    document->setProperty(Bstr(name).Get(), setting.Get());
}

// No device resource nests anywhere near this deep; deeper documents are refused by the parser.
constexpr long kMaxElementDepth = 256;

// MSXML 6: its defaults are the safe ones (no DTDs, no external resources, a bounded element
// depth) on every Windows version, where MSXML 3 would need each switched off.
DocumentPtr CreateDom()
{
    DocumentPtr document;
    // Requires an MSXML 6 document through the IXMLDOMDocument2 interface.
    HRESULT hr = g_pComApi->CoCreateInstance(kClsidDomDocument60, nullptr, CLSCTX_INPROC_SERVER, kIidXmlDomDocument2,
                                             reinterpret_cast<void**>(document.Out()));
    if (FAILED(hr))
    {
        // If creation fails, for example on a thread that has not started COM, the thread joins a
        // single-threaded apartment and creation is tried once more.
        g_pComApi->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        hr = g_pComApi->CoCreateInstance(kClsidDomDocument60, nullptr, CLSCTX_INPROC_SERVER, kIidXmlDomDocument2,
                                         reinterpret_cast<void**>(document.Out()));
    }
    // A call that succeeds but yields a null pointer is reported as E_POINTER.
    if (FAILED(hr) || !document)
        throw DataTargetUnavailableException(L"COM error while creating: " + ComErrorText(FAILED(hr) ? hr : E_POINTER));
    // Synchronous loading means load returns only after parsing, so its success flag and
    // parseError are final.
    CheckHResult(document->put_async(VARIANT_FALSE));
    SetProperty(document.Get(), L"ProhibitDTD", true);
    SetProperty(document.Get(), L"ResolveExternals", false);
    SetProperty(document.Get(), L"MaxElementDepth", kMaxElementDepth);
    // These settings go through the typed setters, whose failures are checked and thrown.
    CheckHResult(document->put_validateOnParse(VARIANT_FALSE));
    CheckHResult(document->put_resolveExternals(VARIANT_FALSE));
    CheckHResult(document->put_preserveWhiteSpace(VARIANT_FALSE));
    return document;
}

NodePtr AsNode(const DocumentPtr& document)
{
    return document.As<IXMLDOMNode>(kIidXmlDomNode);
}

// Strips trailing CR and LF from the DOM's reason and falls back to "unknown parse error" when
// there is none.
std::wstring ParseErrorReason(IXMLDOMDocument2* document)
{
    ComPtr<IXMLDOMParseError> error;
    Bstr reason;
    if (SUCCEEDED(document->get_parseError(error.Out())) && error)
        error->get_reason(reason.Out());
    std::wstring text = reason.Str();
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
        text.pop_back();
    return text.empty() ? L"unknown parse error" : text;
}

bool HasDocumentType(const NodePtr& document)
{
    NodePtr child;
    CheckHResult(document->get_firstChild(child.Out()));
    // The lambda fetches the next sibling, checking its HRESULT, and the loop stops at a null
    // sibling.
    for (; child; child = [&] { NodePtr next; CheckHResult(child->get_nextSibling(next.Out())); return next; }())
    {
        if (XmlTree::NodeType(child.Get()) == NODE_DOCUMENT_TYPE)
            return true;
    }
    return false;
}

// Parses screened bytes; context prefixes every message ("" or the path and ": ").
NodePtr ParseBytes(const uint8_t* data, size_t size, const std::wstring& context)
{
    // A nonempty refusal means the screen rejected the bytes before any DOM was created.
    const std::wstring refusal = InputScreen::Check(data, size);
    if (!refusal.empty())
        throw DataSourceUnavailableException(context + L"Parse error while loading: " + refusal);

    DocumentPtr document = CreateDom();
    // The bytes are handed to load as a VT_UI1 safe array, so MSXML detects the encoding itself.
    SAFEARRAY* array = ::SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size));
    if (array == nullptr)
        _com_issue_error(E_OUTOFMEMORY);
    Variant source;
    source.Get().vt = VT_ARRAY | VT_UI1;
    source.Get().parray = array;  // owned by source from here on
    void* target = nullptr;
    // The data is locked only for the copy and unlocked right after.
    CheckHResult(::SafeArrayAccessData(array, &target));
    memcpy(target, data, size);
    ::SafeArrayUnaccessData(array);

    VARIANT_BOOL loaded = VARIANT_FALSE;
    // A failing HRESULT means COM itself failed; S_FALSE or a false flag means the text did not
    // parse.
    const HRESULT hr = document->load(source.Get(), &loaded);
    if (FAILED(hr))
        throw DataSourceUnavailableException(context + L"COM error while loading: " + ComErrorText(hr));
    if (hr != S_OK || loaded != VARIANT_TRUE)
        throw DataSourceUnavailableException(context + L"Parse error while loading: " + ParseErrorReason(document.Get()));
    // The document node, not the root element, is returned.
    NodePtr node = AsNode(document);
    // The screen keeps DTDs away from the parser; a document that still carries one is refused.
    if (HasDocumentType(node))
        throw DataSourceUnavailableException(context + L"Parse error while loading: DTD is prohibited.");
    return node;
}

std::wstring SystemMessage(DWORD error)
{
    return ComErrorText(HRESULT_FROM_WIN32(error));
}

// Reads a whole file with a single ReadFile call and returns only the bytes actually read.
std::vector<uint8_t> ReadFileBytes(const std::wstring& path)
{
    // Shared for writing too: a cache writer holding the file open must not make a read fail.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw DataSourceUnavailableException(path + L": Parse error while loading: " + SystemMessage(::GetLastError()));
    std::vector<uint8_t> bytes;
    LARGE_INTEGER size{};
    DWORD error = ERROR_SUCCESS;
    if (!::GetFileSizeEx(file, &size))
        error = ::GetLastError();
    else if (size.QuadPart > static_cast<LONGLONG>(InputScreen::kMaxDocumentBytes))
        bytes.resize(InputScreen::kMaxDocumentBytes + 1);  // enough for the screen to refuse it
    else
        bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file skips ReadFile and returns no bytes, which then go to the screen as an empty
    // document.
    if (error == ERROR_SUCCESS && !bytes.empty() &&
        (!::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)))
        error = ::GetLastError();
    ::CloseHandle(file);
    if (error != ERROR_SUCCESS)
        throw DataSourceUnavailableException(path + L": Parse error while loading: " + SystemMessage(error));
    // Shrinks the buffer to the bytes actually read, in case the file got shorter after its size
    // was taken.
    bytes.resize(read);
    return bytes;
}

// Encoding names are matched upper-cased, so "utf-8" and "UTF-8" behave alike.
std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// The code page of a single-byte encoding name; 0 when unknown.
UINT CodePageOf(const std::wstring& upperName)
{
    if (upperName == L"US-ASCII" || upperName == L"ASCII")
        return 20127;
    // "ISO-8859-5" gives 28595; parts outside 1 to 15 give 0.
    if (upperName.compare(0, 9, L"ISO-8859-") == 0)
    {
        const int part = _wtoi(upperName.c_str() + 9);
        return (part >= 1 && part <= 15) ? 28590 + part : 0;
    }
    // "WINDOWS-1252" gives 1250 + 2 = 1252.
    if (upperName.size() == 12 && upperName.compare(0, 11, L"WINDOWS-125") == 0)
        return 1250 + (upperName[11] - L'0');
    return 0;
}

struct Encoder
{
    int width = 0;  // 1 UTF-8, 2 UTF-16, 0 a code page
    UINT codePage = 0;
};

// Any name containing "UTF-8" counts as UTF-8, and any containing "UTF-16" or "UCS-2" as UTF-16;
// any other name must map to a code page, or saving throws before anything is written.
Encoder EncoderFor(const std::wstring& upperName)
{
    Encoder encoder;
    if (upperName.find(L"UTF-8") != std::wstring::npos)
        encoder.width = 1;
    else if (upperName.find(L"UTF-16") != std::wstring::npos || upperName.find(L"UCS-2") != std::wstring::npos)
        encoder.width = 2;
    else if (!(encoder.codePage = CodePageOf(upperName)))
        throw DataTargetUnavailableException(L"COM error while saving: " + ComErrorText(E_INVALIDARG));
    return encoder;
}

bool CodePageCarries(UINT codePage, unsigned codePoint)
{
    // Code points that need a surrogate pair are reported as not representable.
    if (codePoint > 0xFFFF)
        return false;
    const wchar_t c = static_cast<wchar_t>(codePoint);
    char buffer[8];
    BOOL usedDefault = FALSE;
    // WC_NO_BEST_FIT_CHARS stops look-alike substitutes, so usedDefault is set only when the code
    // page truly lacks the character; CP_UTF8 does not accept that flag pointer.
    const int n = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, &c, 1, buffer, sizeof buffer, nullptr,
                                        codePage == CP_UTF8 ? nullptr : &usedDefault);
    return n > 0 && !usedDefault;
}

// The bytes as the DOM's writer gives them: UTF-8 without a mark, UTF-16 little-endian with one.
std::vector<uint8_t> Encode(const std::wstring& text, const Encoder& encoder)
{
    std::vector<uint8_t> bytes;
    if (encoder.width == 2)
    {
        // UTF-16 is written by hand as little-endian code units after an FF FE mark.
        bytes = {0xFF, 0xFE};
        for (wchar_t c : text)
        {
            bytes.push_back(static_cast<uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<uint8_t>(c >> 8));
        }
        return bytes;
    }
    const UINT codePage = encoder.width == 1 ? CP_UTF8 : encoder.codePage;
    // The first call only measures the output length; the second fills the buffer.
    const int length = ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                             nullptr, nullptr);
    // Zero bytes from nonempty text means conversion failed, and that error is thrown as a
    // _com_error.
    if (length < 0 || (length == 0 && !text.empty()))
        _com_issue_error(HRESULT_FROM_WIN32(::GetLastError()));
    bytes.resize(length);
    ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                          reinterpret_cast<char*>(bytes.data()), length, nullptr, nullptr);
    return bytes;
}

// Brings byte-order mark and byte order to what the encoding name asks for.
void AdjustByteOrder(std::vector<uint8_t>& bytes, const std::wstring& upperName)
{
    // Names that are neither UTF-8 nor UTF-16 are code pages and are left as encoded.
    int width = 0;
    if (upperName.find(L"UTF-8") != std::wstring::npos)
        width = 1;
    else if (upperName.find(L"UTF-16") != std::wstring::npos || upperName.find(L"UCS-2") != std::wstring::npos)
        width = 2;
    if (width == 0)
        return;
    // A mark is wanted only for the exact name "UTF-16"; "UTF-16LE", "UTF-16BE" and "UTF-8" are
    // written without one.
    const bool wantMark = upperName == L"UTF-16";
    const bool wantBigEndian = width == 2 && upperName == L"UTF-16BE";

    auto startsWith = [&](std::initializer_list<uint8_t> prefix) {
        return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
    };
    size_t markLength = 0;
    bool bigEndian = false;
    // Without a mark, a leading 00 3C shows big-endian UTF-16.
    if (startsWith({0xFE, 0xFF}))
        markLength = 2, bigEndian = true;
    else if (startsWith({0xFF, 0xFE}))
        markLength = 2;
    else if (startsWith({0xEF, 0xBB, 0xBF}))
        markLength = 3;
    else if (startsWith({0x00, 0x3C}))
        bigEndian = true;
    // Example: for "UTF-16BE", Encode's FF FE little-endian output has a mark that is not wanted
    // and the wrong order, so the mark is dropped and every byte pair is swapped.
    const bool orderDiffers = width == 2 && bigEndian != wantBigEndian;
    // For "UTF-16", Encode's output already matches, so it is returned unchanged.
    if ((markLength > 0) == wantMark && !orderDiffers)
        return;
    std::vector<uint8_t> body(bytes.begin() + markLength, bytes.end());
    if (orderDiffers)
    {
        for (size_t i = 0; i + 1 < body.size(); i += 2)
            std::swap(body[i], body[i + 1]);
    }
    bytes.clear();
    if (wantMark)
    {
        if (width == 1)
            bytes = {0xEF, 0xBB, 0xBF};
        else
            bytes = wantBigEndian ? std::vector<uint8_t>{0xFE, 0xFF} : std::vector<uint8_t>{0xFF, 0xFE};
    }
    bytes.insert(bytes.end(), body.begin(), body.end());
}

} // namespace

// A new empty document with the same parser settings as loaded ones.
NodePtr XmlDocument::Create()
{
    return AsNode(CreateDom());
}

NodePtr XmlDocument::LoadFromFile(const std::wstring& path)
{
    // Errors from reading and from parsing both carry the path as a prefix.
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return ParseBytes(bytes.data(), bytes.size(), path + L": ");
}

NodePtr XmlDocument::LoadFromBytes(const std::vector<uint8_t>& bytes)
{
    // Empty input gives a null node instead of an exception.
    if (bytes.empty())
        return NodePtr();
    return ParseBytes(bytes.data(), bytes.size(), std::wstring());
}

// Skips leading processing instructions, comments and other non-element children, and returns null
// when there is no element.
NodePtr XmlDocument::RootElement(const NodePtr& document)
{
    NodePtr child;
    CheckHResult(CheckPointer(document.Get())->get_firstChild(child.Out()));
    while (child && XmlTree::NodeType(child.Get()) != NODE_ELEMENT)
    {
        NodePtr next;
        CheckHResult(child->get_nextSibling(next.Out()));
        child = next;
    }
    return child;
}

void XmlDocument::SetSchemaLocation(const NodePtr& document, const std::wstring& location)
{
    const NodePtr root = RootElement(document);
    if (!root)
        throw InvalidOperationException(L"You have to add a root element before setting schema location.");
    const std::wstring namespaceURI = XmlTree::NamespaceURI(root.Get());
    // A root without a namespace gets xsi:noNamespaceSchemaLocation; otherwise xsi:schemaLocation
    // gets the pair "namespace location".
    if (namespaceURI.empty())
        XmlTree::SetNamespacedAttribute(root, XmlTree::kXsiNamespace, L"noNamespaceSchemaLocation", location);
    else
        XmlTree::SetNamespacedAttribute(root, XmlTree::kXsiNamespace, L"schemaLocation", namespaceURI + L" " + location);
}

std::vector<uint8_t> XmlDocument::SaveToBytes(const NodePtr& document, const std::wstring& encoding)
{
    // A null document throws before any encoding work starts.
    CheckPointer(document.Get());
    const std::wstring upperName = Upper(encoding);
    try
    {
        const Encoder encoder = EncoderFor(upperName);
        // The writer is told which code points the target encoding can carry; for the UTF forms
        // that is every one.
        XmlWriter writer(encoding, [&encoder](unsigned codePoint) {
            return encoder.width != 0 || CodePageCarries(encoder.codePage, codePoint);
        });
        std::vector<uint8_t> bytes = Encode(writer.WriteDocument(document), encoder);
        // Runs after Encode so that mark and byte order follow the exact encoding name.
        AdjustByteOrder(bytes, upperName);
        return bytes;
    }
    catch (const _com_error& error)
    {
        throw DataTargetUnavailableException(L"COM error while saving: " + ComErrorText(error.Error()));
    }
}

} // namespace altova
