// Points one of the global wrapper pointers (g_pSpoolerApi, g_pSetupApi, ...)
// at a substitute for the lifetime of the object, and puts the previous
// family back afterwards, also when the test fails half-way.
#pragma once

namespace KvWinApi {

template <typename TInterface>
class CScopedApiOverride
{
public:
    CScopedApiOverride(TInterface*& globalPointer, TInterface* substitute)
        : m_globalPointer(globalPointer), m_previous(globalPointer)
    {
        m_globalPointer = substitute;
    }

    ~CScopedApiOverride() { m_globalPointer = m_previous; }

    CScopedApiOverride(const CScopedApiOverride&) = delete;
    CScopedApiOverride& operator=(const CScopedApiOverride&) = delete;

private:
    TInterface*& m_globalPointer;
    TInterface* m_previous;
};

} // namespace KvWinApi
