#pragma once
// Parsing a document is processor work on the process heap, whose one lock every parser takes for
// each node. A thread that starts at the same moment as hundreds of threads doing the same work
// (one query per listed printer) asks for its parses to take turns for as long as a CParseTurns
// lives on it: a few parse at a time and the others wait, instead of all of them queueing on that
// lock. Threads that did not ask (an update's workers, whose parses are spread out by their
// transfers) parse at once, as before.
#include "foundation/utils/ConcurrencyGate.h"

namespace KvDeviceModel
{

class CParseTurns
{
public:
    CParseTurns();
    ~CParseTurns();
    CParseTurns(const CParseTurns&) = delete;
    CParseTurns& operator=(const CParseTurns&) = delete;

    // Whether the calling thread asked for turns.
    static bool Wanted();
    // The turns of the whole process.
    static KvUtils::CConcurrencyGate& Gate();

private:
    const bool m_previous;
};

// A parse's place in the turns, only on a thread that asked for them.
class CParseTurn
{
public:
    CParseTurn();
    ~CParseTurn();
    CParseTurn(const CParseTurn&) = delete;
    CParseTurn& operator=(const CParseTurn&) = delete;

private:
    bool m_held = false;
};

} // namespace KvDeviceModel
