#include "documents/ParseTurns.h"

#include <windows.h>

#include <algorithm>

namespace KvDeviceModel
{

namespace
{

// Measured with 256 printers queried at once on 8 processors: two parsers at a time ended the
// queries in two thirds of the time that all of them at once took, at a quarter of the processor
// time. Larger machines get a parser per four processors.
constexpr unsigned kMinParsers = 2;
constexpr unsigned kProcessorsPerParser = 4;
// A turn only orders work: a parse that waited this long goes ahead anyway.
constexpr uint32_t kTurnTimeoutMs = 5000;

thread_local bool t_turnsWanted = false;

unsigned ParserCount()
{
    SYSTEM_INFO info = {};
    GetSystemInfo(&info);
    return std::max(kMinParsers, static_cast<unsigned>(info.dwNumberOfProcessors) / kProcessorsPerParser);
}

} // namespace

CParseTurns::CParseTurns() : m_previous(t_turnsWanted)
{
    t_turnsWanted = true;
}

CParseTurns::~CParseTurns()
{
    t_turnsWanted = m_previous;
}

bool CParseTurns::Wanted()
{
    return t_turnsWanted;
}

KvUtils::CConcurrencyGate& CParseTurns::Gate()
{
    static KvUtils::CConcurrencyGate gate(ParserCount(), kTurnTimeoutMs);
    return gate;
}

CParseTurn::CParseTurn()
{
    if (CParseTurns::Wanted())
        m_held = CParseTurns::Gate().Enter();
}

CParseTurn::~CParseTurn()
{
    if (m_held)
        CParseTurns::Gate().Leave();
}

} // namespace KvDeviceModel
