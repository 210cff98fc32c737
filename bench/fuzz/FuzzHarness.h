#pragma once
// The mutation drivers' shared part: a seeded mutator whose input number i of seed s is the same on
// every run (so a fault replays with --seed s --first i --count 1), and the parser targets that
// take one input each. A fault (crash, C++ exception out of a parser, hang past the per-input
// deadline, memory past its bound) ends the run with the seed, the input number and the input
// written to a file.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace KvFuzz {

struct Sample {
    std::string name;
    std::string bytes;
};

// What one input did: accepted by the parser, or refused (an error result, nothing read).
enum class Outcome { Accepted, Refused };

class CMutator {
public:
    // The random source of input number index of seed (independent of every other input).
    static std::mt19937_64 SourceFor(uint64_t seed, uint64_t index);

    // utf16: the target reads text that may come as UTF-16 (ini files, XML, command lines);
    // maxInput: the most characters an input has (UTF-16 inputs take two bytes per character).
    CMutator(std::mt19937_64& random, bool utf16, size_t maxInput = MaxInput)
        : m_random(random), m_utf16(utf16), m_maxInput(maxInput)
    {
    }
    // One to three mutations of the sample; other samples are spliced in now and then.
    std::string Mutate(const std::string& sample, const std::vector<Sample>& all);

    static const size_t MaxInput = 1u << 20;

private:
    size_t At(size_t size);
    size_t Below(size_t bound) { return bound == 0 ? 0 : At(bound); }
    void FlipBits(std::string& text);
    void SetSpecialBytes(std::string& text);
    void Truncate(std::string& text);
    void DuplicateRange(std::string& text);
    void DeleteRange(std::string& text);
    void HugeNumber(std::string& text);
    void DeepNesting(std::string& text);
    void InvalidUtf8(std::string& text);
    void Splice(std::string& text, const std::vector<Sample>& all);
    void LongRun(std::string& text);
    void ToUtf16(std::string& text);

    std::mt19937_64& m_random;
    bool m_utf16;
    size_t m_maxInput;
};

class ITarget {
public:
    virtual ~ITarget() = default;
    virtual const char* Name() const = 0;
    // Whether the parser's input may come as UTF-16.
    virtual bool TakesUtf16() const { return true; }
    // The most characters of one mutated input: a parser whose cost grows faster than its input
    // takes a smaller bound, so that its slowest input stays far inside the hang deadline.
    virtual size_t MaxInput() const { return CMutator::MaxInput; }
    // Which files of the sample folders are inputs of this parser.
    virtual bool Wants(const Sample& /*sample*/) const { return true; }
    // The samples of the run, before Prepare.
    virtual void Samples(const std::vector<Sample>& /*all*/) {}
    // Set-up once per run (sockets, folders); false ends the run.
    virtual bool Prepare() { return true; }
    // After a failed Prepare: the machine lacks what the driver needs (the run is skipped).
    virtual bool Unavailable() const { return false; }
    // Fills in what only the run knows (a session's message identifier) after mutation.
    virtual void Complete(std::string& /*input*/) {}
    // Feeds one input through the parser and walks what it produced.
    virtual Outcome Run(const Sample& sample, const std::string& input) = 0;
};

std::unique_ptr<ITarget> CreateHttpTarget();
std::unique_ptr<ITarget> CreateSoapTarget();
std::unique_ptr<ITarget> CreateProbeTarget();
std::unique_ptr<ITarget> CreateDocumentTarget();
std::unique_ptr<ITarget> CreateIniTarget();
std::unique_ptr<ITarget> CreateUpdateConfigTarget();
std::unique_ptr<ITarget> CreateCommandLineTarget();

// A scratch folder of this process under the temporary folder (made once, removed at exit).
const std::wstring& ScratchFolder();
void RemoveScratchFolder();
void WriteBytes(const std::wstring& path, const std::string& bytes);
std::wstring Widen(const std::string& text);
// A number drawn from the input alone, for choices a replay of the input must make again.
uint64_t Fingerprint(const std::string& input);

} // namespace KvFuzz
