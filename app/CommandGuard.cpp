/*
 * Runs a scope guard's action under the command catch ladder.
 */
#include "app/CommandGuard.h"

namespace KvBusinessLogic
{

CAtScopeExit::~CAtScopeExit()
{
    RunCommandWork(L"Scope exit", [this]() {
        m_action();
        return S_OK;
    });
}

} // namespace KvBusinessLogic
