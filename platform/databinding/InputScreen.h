// Screens document bytes before the DOM parses them. Documents come from printers on the network:
// a document type declaration (internal entities, external DTDs) is refused outright rather than
// trusted to a parser setting that not every DOM honours, and so are encodings whose markup this
// screen could not read, XML versions other than 1.0, and documents beyond a size no device
// resource reaches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace altova {

class InputScreen
{
public:
    static constexpr size_t kMaxDocumentBytes = 32 * 1024 * 1024;

    // Empty when the bytes may be parsed; otherwise the reason for refusing them.
    static std::wstring Check(const uint8_t* data, size_t size);
};

} // namespace altova
