// Mutations of real inputs: the faults a network, a disk or an editor can put into them.
#include "bench/fuzz/FuzzHarness.h"

#include <algorithm>
#include <cctype>

namespace KvFuzz {

namespace {

// Mixes all 64 bits of value so that inputs differing in one bit give unrelated outputs; SourceFor
// runs both the seed and the index through it before combining them.
uint64_t SplitMix(uint64_t value)
{
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// Numbers at and past the edges of every integer width a parser may hold them in.
const char* const kHugeNumbers[] = {
    "2147483647", "2147483648", "-2147483649", "4294967295", "4294967296", "9223372036854775807",
    "9223372036854775808", "18446744073709551616", "-1", "0", "00000000000000000000000000000001",
    "99999999999999999999999999999999999999999999", "1e308", "1e999", "0x7fffffff", "ffffffffffffffff",
    "340282366920938463463374607431768211456", "-0", "+5", "1.7976931348623157e309"};

// Sequences no UTF-8 decoder may accept: overlong forms, surrogates, bytes past U+10FFFF, lone
// continuation bytes, a cut sequence, byte-order marks in the middle.
const char* const kBadUtf8[] = {"\xC0\x80", "\xC1\xBF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xED\xBF\xBF",
                               "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xFC\x84\x80\x80\x80\x80",
                               "\x80", "\xBF\xBF", "\xE2\x82", "\xFE\xFF", "\xEF\xBB\xBF", "\xFF"};

// SetSpecialBytes writes one entry, chosen uniformly, over an existing byte; sizeof gives the
// entry count because this is a char array with no terminator.
const char kSpecialBytes[] = {'\0', '\xFF', '<', '>', '"', '\'', '&', '\r', '\n', '=', '[', ']', ';', ':', '%', '\\', '/', ' ', '\t', '\x7F'};

} // namespace

// Gives each (seed, index) pair its own generator, so one input's mutations can be replayed from
// the two numbers alone; both numbers are mixed separately and XORed, and the 64-bit result feeds
// seed_seq as its low and high 32-bit halves.
std::mt19937_64 CMutator::SourceFor(uint64_t seed, uint64_t index)
{
    const uint64_t mixed = SplitMix(SplitMix(seed) ^ SplitMix(index + 0x51EDull));
    std::seed_seq sequence{static_cast<uint32_t>(mixed), static_cast<uint32_t>(mixed >> 32)};
    return std::mt19937_64(sequence);
}

// Index in [0, size) from m_random; size 0 yields 0 instead of dividing by zero, and callers that
// pass text.size() + 1 get a position anywhere from the start to just past the end.
size_t CMutator::At(size_t size)
{
    return size == 0 ? 0 : static_cast<size_t>(m_random() % size);
}

void CMutator::FlipBits(std::string& text)
{
    if (text.empty()) return;
    // One to eight flips, each XORing a single bit (0..7) of a random byte; two flips on the same
    // bit cancel, so the text can come back unchanged.
    const size_t flips = 1 + At(8);
    for (size_t i = 0; i < flips; ++i)
        text[At(text.size())] ^= static_cast<char>(1u << At(8));
}

void CMutator::SetSpecialBytes(std::string& text)
{
    if (text.empty()) return;
    const size_t count = 1 + At(4);
    for (size_t i = 0; i < count; ++i)
        text[At(text.size())] = kSpecialBytes[At(sizeof(kSpecialBytes))];
}

void CMutator::Truncate(std::string& text)
{
    // The new length is 0..size inclusive, so both an empty result and an untouched text are
    // possible.
    text.resize(At(text.size() + 1));
}

void CMutator::DuplicateRange(std::string& text)
{
    if (text.empty()) return;
    const size_t from = At(text.size());
    // from < size, so at least one byte remains; a length of 1..min(remaining, 4096) keeps substr
    // inside the text.
    const size_t length = 1 + At(std::min<size_t>(text.size() - from, 4096));
    const std::string range = text.substr(from, length);
    // Mostly one copy; now and then many (a header, a section, an element repeated).
    const size_t copies = At(4) == 0 ? 1 + At(2000) : 1;
    std::string inserted;
    // Stops before the copies would pass m_maxInput: a 10-byte range with m_maxInput 1000 gets at
    // most 100 copies, and a range longer than m_maxInput inserts nothing.
    for (size_t i = 0; i < copies && inserted.size() + range.size() <= m_maxInput; ++i) inserted += range;
    text.insert(At(text.size() + 1), inserted);
}

void CMutator::DeleteRange(std::string& text)
{
    if (text.empty()) return;
    const size_t from = At(text.size());
    // Deletes 1..min(remaining, 512) bytes from from, never past the end.
    text.erase(from, 1 + At(std::min<size_t>(text.size() - from, 512)));
}

void CMutator::HugeNumber(std::string& text)
{
    std::vector<std::pair<size_t, size_t>> runs;
    // Collects each maximal run of ASCII digits as (start, length): "a12b345" gives (1,2) and
    // (4,3); the unsigned char cast keeps isdigit defined for bytes above 0x7F.
    for (size_t i = 0; i < text.size();) {
        if (!isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && isdigit(static_cast<unsigned char>(text[end]))) ++end;
        runs.emplace_back(i, end - i);
        i = end;
    }
    const std::string number = kHugeNumbers[At(sizeof(kHugeNumbers) / sizeof(kHugeNumbers[0]))];
    if (runs.empty()) {
        text.insert(At(text.size() + 1), number);
        return;
    }
    const auto& run = runs[At(runs.size())];
    // One run picked at random is replaced by the whole number, so the text can grow or shrink;
    // text with no digits got an insertion instead.
    text.replace(run.first, run.second, number);
}

void CMutator::DeepNesting(std::string& text)
{
    static const size_t kDepths[] = {64, 300, 1000, 5000, 20000, 100000};
    const size_t depth = kDepths[At(sizeof(kDepths) / sizeof(kDepths[0]))];
    // Any '<' in the text selects tag nesting; otherwise a run of one bracket or quote character
    // that is never closed.
    const bool xml = text.find('<') != std::string::npos;
    std::string open, close;
    if (xml) {
        const std::string tag = At(2) ? "a" : "dd:Version";
        for (size_t i = 0; i < depth; ++i) open += "<" + tag + ">";
        // Half the time the closing tags follow the openers directly, so the nesting balances;
        // otherwise only openers go in.
        if (At(2))
            for (size_t i = 0; i < depth; ++i) close += "</" + tag + ">";
    } else {
        const char opener = "[{(\"'<"[At(6)];
        open.assign(depth, opener);
    }
    size_t at = At(text.size() + 1);
    if (xml) {
        // The insertion point moves just past the next '>' at or after the random position, or to
        // the end, so the tags land after an existing tag rather than inside one.
        const size_t tagEnd = text.find('>', at);
        at = tagEnd == std::string::npos ? text.size() : tagEnd + 1;
    }
    text.insert(at, open + close);
}

void CMutator::InvalidUtf8(std::string& text)
{
    const size_t count = 1 + At(3);
    for (size_t i = 0; i < count; ++i)
        text.insert(At(text.size() + 1), kBadUtf8[At(sizeof(kBadUtf8) / sizeof(kBadUtf8[0]))]);
}

void CMutator::Splice(std::string& text, const std::vector<Sample>& all)
{
    // Any sample in all may be picked, including the one being mutated; an empty pick leaves text
    // alone.
    const std::string& other = all[At(all.size())].bytes;
    if (other.empty()) return;
    const size_t from = At(other.size());
    // Inserts 1..(size - from) bytes of the other sample, never reading past its end.
    text.insert(At(text.size() + 1), other.substr(from, 1 + At(other.size() - from)));
}

void CMutator::LongRun(std::string& text)
{
    static const size_t kLengths[] = {256, 261, 1024, 32768, 65536, 300000};
    const size_t length = kLengths[At(sizeof(kLengths) / sizeof(kLengths[0]))];
    text.insert(At(text.size() + 1), std::string(length, "A9 %\\"[At(5)]));
}

// Little-endian UTF-16 with or without a byte-order mark; then now and then a lone surrogate, a
// reversed pair, or an odd byte count.
void CMutator::ToUtf16(std::string& text)
{
    std::u16string wide;
    // Three times in four a 0xFEFF mark leads; each input byte becomes one code unit of the same
    // value.
    if (At(4) != 0) wide.push_back(0xFEFF);
    for (unsigned char c : text) wide.push_back(c);
    // An independent draw: a lone high or a lone low surrogate, a pair in reverse order (0xDE00
    // ends up before 0xD83D because the second insert goes in front of the first), or nothing.
    switch (At(4)) {
    case 0: wide.insert(wide.begin() + At(wide.size() + 1), 0xD800); break;
    case 1: wide.insert(wide.begin() + At(wide.size() + 1), 0xDC00); break;
    case 2: {
        const size_t at = At(wide.size() + 1);
        wide.insert(wide.begin() + at, 0xD83D);
        wide.insert(wide.begin() + at, 0xDE00);
        break;
    }
    default: break;
    }
    std::string bytes;
    bytes.reserve(wide.size() * 2);
    for (char16_t c : wide) {
        // Low byte first, so 'A' (0x41) becomes 41 00.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    // One time in five the last byte is dropped, leaving an odd count.
    if (At(5) == 0 && !bytes.empty()) bytes.pop_back();
    text.swap(bytes);
}

std::string CMutator::Mutate(const std::string& sample, const std::vector<Sample>& all)
{
    std::string text = sample;
    const size_t rounds = 1 + At(3);
    bool utf16 = false;
    for (size_t round = 0; round < rounds; ++round) {
        // Eleven choices, with bit flipping on two of them; m_utf16 adds a twelfth that only marks
        // the result for UTF-16, so without it the default is never reached.
        switch (At(m_utf16 ? 12 : 11)) {
        case 0: case 1: FlipBits(text); break;
        case 2: SetSpecialBytes(text); break;
        case 3: Truncate(text); break;
        case 4: DuplicateRange(text); break;
        case 5: DeleteRange(text); break;
        case 6: HugeNumber(text); break;
        case 7: DeepNesting(text); break;
        case 8: InvalidUtf8(text); break;
        case 9: Splice(text, all); break;
        case 10: LongRun(text); break;
        default: utf16 = true; break;
        }
        // Each round's output is cut back to m_maxInput, so mutations that grow the text cannot
        // compound across rounds.
        if (text.size() > m_maxInput) text.resize(m_maxInput);
    }
    // Last, so the other mutations work on the text and this one on its encoding.
    if (utf16) ToUtf16(text);
    // The UTF-16 form takes two bytes per byte, hence the doubled limit.
    if (text.size() > m_maxInput * 2) text.resize(m_maxInput * 2);
    return text;
}

} // namespace KvFuzz
