/*
 * Holds the body of the current HTTP response behind one critical section. In single mode,
 * AddContent appends to one top buffer that grows by at least doubling; the caller reads it in
 * place, reads it with ReadData or takes it with RemoveContent. In fixed-size mode, AddContent
 * cuts the bytes into buffers of the configured size and queues each one as it fills, and ReadData
 * or RemoveContent hand them out oldest first. Initialize sets the mode and size. Records handed
 * out by RemoveContent or GetEmptyContentBuffer then belong to the caller, who frees them with
 * FreeContentBuffer.
 */
#include "io/httpclient/ContentBufferManager.h"
#include "io/httpclient/HttpClientInternal.h"

#include "foundation/utils/CriticalSectionLock.h"

#include <cstring>
#include <new>

namespace KvIOStack {

KV_IO_LOG_SOURCE_FILE(L"ContentBufferManager");

namespace {

using CLockScope = KvUtils::CCriticalSectionLock;
} // namespace

CContentBufferManager::CContentBufferManager()
    : m_nMode(ContentBufferModeSingle), m_ulBufferSize(0), m_ulReadOffset(0), m_pTopBuffer(nullptr),
      m_ulTopCapacity(0), m_ulTopUsed(0)
{
    // The section must exist before any locked method runs; the destructor deletes it only after
    // ReleaseAll.
    InitializeCriticalSection(&m_Lock);
}

CContentBufferManager::~CContentBufferManager()
{
    ReleaseAll();
    DeleteCriticalSection(&m_Lock);
}

// Takes no lock itself. Its callers either hold the lock (CleanUp, IncreaseInternalBufferSize) or
// run in the destructor.
void CContentBufferManager::ReleaseAll()
{
    delete[] m_pTopBuffer;
    m_pTopBuffer = nullptr;
    for (uint8_t* buffer : m_FullBuffers)
        delete[] buffer;
    m_FullBuffers.clear();
    m_ulTopCapacity = 0;
    m_ulTopUsed = 0;
}

void CContentBufferManager::Initialize(int32_t mode, uint32_t bufferSize)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CContentBufferManager::Initialize");
    m_nMode = mode;
    m_ulBufferSize = bufferSize;
    m_ulReadOffset = 0;
    // Buffers left from the previous response are freed, so one manager can be reused; the read
    // offset was reset above for the same reason.
    if (m_pTopBuffer || !m_FullBuffers.empty())
        CleanUp();
    // A zero size leaves no buffer. Single mode then allocates on the first AddContent, while
    // fixed-size mode refuses with ZeroBufferSize. A failed allocation leaves the top null with
    // capacity 0.
    if ((mode == ContentBufferModeSingle || mode == ContentBufferModeFixedSize) && bufferSize != 0) {
        if (AllocateBytes(&m_pTopBuffer, bufferSize) == ContentBuffer_Success) {
            m_ulTopCapacity = bufferSize;
            m_ulTopUsed = 0;
        }
    }
}

int32_t CContentBufferManager::GetEmptyContentBuffer(ContentBuffer* record, uint32_t size)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CContentBufferManager::GetEmptyContentBuffer");
    if (!record)
        return ContentBuffer_NoDestination;
    // A record that still holds memory is freed first, so reusing a record does not leak it.
    if (record->data)
        FreeContentBuffer(record);
    // At least one byte is allocated even for size 0, so a successful record always has non-null
    // data while its size still says 0; the () zero-fills it.
    uint8_t* data = new (std::nothrow) uint8_t[size ? size : 1]();
    if (!data) {
        *record = ContentBuffer{nullptr, 0, 0};
        return ContentBuffer_OutOfMemory;
    }
    *record = ContentBuffer{data, size, 0};
    return ContentBuffer_Success;
}

// Works only on the caller's record, so it takes no lock. A null record counts as success.
int32_t CContentBufferManager::FreeContentBuffer(ContentBuffer* record)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CContentBufferManager::FreeContentBuffer");
    if (!record)
        return ContentBuffer_Success;
    delete[] record->data;
    *record = ContentBuffer{nullptr, 0, 0};
    return ContentBuffer_Success;
}

// Replaces everything held: CleanUp frees it, then AddContent copies the record in, each taking
// the lock on its own.
int32_t CContentBufferManager::SetContent(const ContentBuffer* record)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CContentBufferManager::SetContent");
    CleanUp();
    return AddContent(record);
}

int32_t CContentBufferManager::AddContent(const ContentBuffer* record)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CContentBufferManager::AddContent");
    CLockScope lock(m_Lock);
    if (!record || !record->data)
        return ContentBuffer_NoData;
    // An empty record reports NothingToDo, not success, and changes nothing.
    if (record->used == 0)
        return ContentBuffer_NothingToDo;
    if (m_nMode != ContentBufferModeSingle && m_nMode != ContentBufferModeFixedSize)
        return ContentBuffer_InvalidMode;

    if (m_nMode == ContentBufferModeSingle) {
        // With no buffer yet, one exactly the record's size is made. For example, 700 bytes gives
        // capacity 700 and used 700, so the next append must grow it.
        if (!m_pTopBuffer) {
            int32_t result = AllocateBytes(&m_pTopBuffer, record->used);
            if (result != ContentBuffer_Success)
                return result;
            result = CopyBytes(record->data, m_pTopBuffer, record->used);
            if (result != ContentBuffer_Success)
                return result;
            m_ulTopCapacity = m_ulTopUsed = record->used;
            return ContentBuffer_Success;
        }
        // Grows only when the free room is too small; IncreaseInternalBufferSize takes the same
        // lock again, which a critical section allows on the thread that owns it.
        if (m_ulTopCapacity - m_ulTopUsed < record->used) {
            int32_t result = IncreaseInternalBufferSize(record->used);
            if (result != ContentBuffer_Success) {
                KV_LOG_ERROR(
                          L"CContentBufferManager::AddContent - Error during call to IncreaseInternalBufferSize.");
                return result;
            }
        }
        int32_t result = CopyBytes(record->data, m_pTopBuffer + m_ulTopUsed, record->used);
        if (result != ContentBuffer_Success) {
            KV_LOG_ERROR(L"CContentBufferManager::AddContent - Error while copying new content.");
            return result;
        }
        m_ulTopUsed += record->used;
        return ContentBuffer_Success;
    }

    // Fixed-size mode needs a size from Initialize; without one, no buffer could ever fill.
    if (m_ulBufferSize == 0)
        return ContentBuffer_ZeroBufferSize;
    uint32_t placed = 0;
    while (placed < record->used) {
        if (!m_pTopBuffer) {
            int32_t result = AllocateBytes(&m_pTopBuffer, m_ulBufferSize);
            if (result != ContentBuffer_Success)
                return result;
            m_ulTopCapacity = m_ulBufferSize;
            m_ulTopUsed = 0;
        }
        // Example with a size of 4096, 3000 bytes used and 5000 added: 1096 bytes fill the top,
        // which is queued, then 3904 bytes go into a new top.
        const uint32_t room = m_ulBufferSize - m_ulTopUsed;
        const uint32_t left = record->used - placed;
        const uint32_t count = room < left ? room : left;
        int32_t result = CopyBytes(record->data + placed, m_pTopBuffer + m_ulTopUsed, count);
        if (result != ContentBuffer_Success)
            return result;
        m_ulTopUsed += count;
        placed += count;
        // A full buffer is queued at once and the top is cleared, so the next byte starts a new
        // buffer.
        if (m_ulTopUsed == m_ulBufferSize) {
            m_FullBuffers.push_back(m_pTopBuffer);
            m_pTopBuffer = nullptr;
            m_ulTopCapacity = 0;
            m_ulTopUsed = 0;
        }
    }
    return ContentBuffer_Success;
}

// Hands ownership of one buffer to the caller, who must free it with FreeContentBuffer.
int32_t CContentBufferManager::RemoveContent(ContentBuffer* record)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CContentBufferManager::RemoveContent");
    CLockScope lock(m_Lock);
    if (!record)
        return ContentBuffer_NoDestination;
    if (m_nMode != ContentBufferModeSingle && m_nMode != ContentBufferModeFixedSize)
        return ContentBuffer_InvalidMode;
    // Queued full buffers go out first, oldest first, each with size and used both equal to the
    // buffer size.
    if (m_nMode == ContentBufferModeFixedSize && !m_FullBuffers.empty()) {
        *record = ContentBuffer{m_FullBuffers.front(), m_ulBufferSize, m_ulBufferSize};
        m_FullBuffers.pop_front();
        return ContentBuffer_Success;
    }
    *record = ContentBuffer{m_pTopBuffer, m_ulTopCapacity, m_ulTopUsed};
    m_pTopBuffer = nullptr;
    m_ulTopCapacity = 0;
    m_ulTopUsed = 0;
    return ContentBuffer_Success;
}

void CContentBufferManager::CleanUp()
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CContentBufferManager::CleanUp");
    CLockScope lock(m_Lock);
    ReleaseAll();
}

uint8_t* CContentBufferManager::GetContentBuffer()
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CContentBufferManager::GetContentBuffer");
    CLockScope lock(m_Lock);
    // Fixed-size mode has no single buffer to read in place, so it answers null.
    return m_nMode == ContentBufferModeSingle ? m_pTopBuffer : nullptr;
}

bool CContentBufferManager::IsTopBufferFull()
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CContentBufferManager::IsTopBufferFull");
    CLockScope lock(m_Lock);
    // With no buffer, capacity and used are both 0, so this answers true.
    if (m_nMode == ContentBufferModeSingle)
        return m_ulTopUsed == m_ulTopCapacity;
    // Any queued buffer counts as full.
    if (m_nMode == ContentBufferModeFixedSize)
        return !m_FullBuffers.empty() || (m_ulTopUsed != 0 && m_ulTopUsed == m_ulTopCapacity);
    return false;
}

uint32_t CContentBufferManager::GetContentBufferUsed()
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CContentBufferManager::GetContentBufferUsed");
    CLockScope lock(m_Lock);
    if (m_nMode == ContentBufferModeSingle)
        return m_ulTopUsed;
    // For example, 3 full buffers of 4096 plus 100 bytes in the top give 12388.
    if (m_nMode == ContentBufferModeFixedSize)
        return static_cast<uint32_t>(m_ulBufferSize * m_FullBuffers.size()) + m_ulTopUsed;
    return 0;
}

// Reads from the front buffer only, so one call can give fewer than count bytes even when more are
// queued. m_ulReadOffset is the position within that front buffer across calls.
int32_t CContentBufferManager::ReadData(uint8_t* destination, uint32_t count, uint32_t* given)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CContentBufferManager::ReadData");
    CLockScope lock(m_Lock);
    try {
        if (given)
            *given = 0;
        uint8_t* front = nullptr;
        uint32_t length = 0;
        bool frontIsFull = false;
        if (m_nMode == ContentBufferModeFixedSize && !m_FullBuffers.empty()) {
            front = m_FullBuffers.front();
            length = m_ulBufferSize;
            frontIsFull = true;
        } else if (m_nMode == ContentBufferModeSingle || m_nMode == ContentBufferModeFixedSize) {
            front = m_pTopBuffer;
            length = m_ulTopUsed;
        } else {
            return ContentBuffer_InvalidMode;
        }
        // When the offset is at or past the end, nothing is available and number is 0.
        const uint32_t available = length > m_ulReadOffset ? length - m_ulReadOffset : 0;
        const uint32_t number = count < available ? count : available;
        // A null destination still advances the offset, which drops those bytes.
        if (front && destination && number)
            memcpy(destination, front + m_ulReadOffset, number);
        m_ulReadOffset += number;
        if (given)
            *given = number;
        // Once the front buffer is drained, the offset returns to 0 for the next one.
        if (m_ulReadOffset >= length) {
            if (frontIsFull) {
                delete[] front;
                m_FullBuffers.pop_front();
            } else {
                // The top buffer is kept for reuse; only its count is cleared, so the next
                // AddContent writes from its start.
                m_ulTopUsed = 0;
            }
            m_ulReadOffset = 0;
        }
        return ContentBuffer_Success;
    } catch (...) {
        return ContentBuffer_OutOfMemory;
    }
}

// Replaces *buffer with a new zero-filled block. A size of 0 returns NothingToDo and leaves
// *buffer untouched.
int32_t CContentBufferManager::AllocateBytes(uint8_t** buffer, uint32_t size)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CContentBufferManager::AllocateBytes");
    if (size == 0)
        return ContentBuffer_NothingToDo;
    if (!buffer)
        return ContentBuffer_NoDestination;
    try {
        // The old block is freed first, so on failure *buffer is null rather than pointing at
        // freed memory.
        delete[] *buffer;
        *buffer = nullptr;
        uint8_t* fresh = new (std::nothrow) uint8_t[size]();
        if (!fresh)
            return ContentBuffer_OutOfMemory;
        *buffer = fresh;
        return ContentBuffer_Success;
    } catch (...) {
        return ContentBuffer_NoDestination;
    }
}

// Ensures room for additional more bytes in the top buffer, keeping its content.
int32_t CContentBufferManager::IncreaseInternalBufferSize(uint32_t additional)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CContentBufferManager::IncreaseInternalBufferSize");
    CLockScope lock(m_Lock);
    if (additional == 0)
        return ContentBuffer_ZeroGrowth;
    // When there is already enough room, nothing is reallocated.
    if (m_ulTopCapacity - m_ulTopUsed >= additional)
        return ContentBuffer_Success;
    // The new size comes from the wire; a sum that does not fit 32 bits is memory we cannot have.
    if (additional > UINT32_MAX - m_ulTopUsed)
        return ContentBuffer_OutOfMemory;
    // At least double: a body that arrives in many small pieces is then copied a bounded number of
    // times per byte, not once per piece.
    const uint32_t needed = m_ulTopUsed + additional;
    const uint32_t doubled = m_ulTopCapacity > UINT32_MAX / 2 ? UINT32_MAX : m_ulTopCapacity * 2;
    // Examples: with capacity 100, used 90 and 50 more needed, doubling gives 200; with 500 more
    // needed, the result is 590. Doubling saturates at UINT32_MAX.
    const uint32_t newCapacity = doubled > needed ? doubled : needed;
    uint8_t* fresh = nullptr;
    // This allocates into a fresh pointer, so a failure leaves the old top buffer and its bytes as
    // they were.
    int32_t result = AllocateBytes(&fresh, newCapacity);
    if (result != ContentBuffer_Success)
        return ContentBuffer_OutOfMemory;
    const uint32_t used = m_ulTopUsed;
    if (used) {
        result = CopyBytes(m_pTopBuffer, fresh, used);
        if (result != ContentBuffer_Success) {
            delete[] fresh;
            return result;
        }
    }
    // The old memory is freed only after the copy succeeds; this also frees any queued full
    // buffers.
    ReleaseAll();
    m_pTopBuffer = fresh;
    m_ulTopCapacity = newCapacity;
    m_ulTopUsed = used;
    return ContentBuffer_Success;
}

// Checks source, destination and count before copying.
int32_t CContentBufferManager::CopyBytes(const uint8_t* source, uint8_t* destination, uint32_t count)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CContentBufferManager::CopyBytes");
    if (!source)
        return ContentBuffer_NoSource;
    if (!destination)
        return ContentBuffer_NoDestination;
    if (count == 0)
        return ContentBuffer_NothingToDo;
    // memcpy_s receives count as the destination size, so it checks only the pointers; each caller
    // must make sure count bytes fit.
    if (memcpy_s(destination, count, source, count) != 0) {
        KV_LOG_ERROR(L"CContentBufferManager::CopyBytes - memcpy_s returned and error.");
        return ContentBuffer_CopyFailed;
    }
    return ContentBuffer_Success;
}

} // namespace KvIOStack
