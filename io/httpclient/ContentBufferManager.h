#pragma once
// The body of the current HTTP response: one growing buffer (mode 0) or fixed-size buffers handed to a
// callback as they fill (mode 1), so a body of any length can pass with bounded memory.

// Winsock 2 before windows.h, which otherwise drags in Winsock 1.
#include <winsock2.h>
#include <windows.h>
#include <cstdint>
#include <list>

namespace KvIOStack {

// One buffer as it travels between the manager, the client and the read-content callback. A record
// handed out by the manager owns its memory until given back with FreeContentBuffer.
struct ContentBuffer {
    uint8_t* data;
    uint32_t size;
    uint32_t used;
};

// Result numbers of the manager; the client maps them with MapContentBufferErrorToHttpClientError.
enum EContentBufferResult : int32_t {
    ContentBuffer_Success = 0,
    ContentBuffer_OutOfMemory = 2,
    ContentBuffer_NothingToDo = 5,
    ContentBuffer_ZeroBufferSize = 6,
    ContentBuffer_NoData = 7,
    ContentBuffer_NoSource = 8,
    ContentBuffer_NoDestination = 9,
    ContentBuffer_CopyFailed = 10,
    ContentBuffer_ZeroGrowth = 11,
    ContentBuffer_InvalidMode = 12,
};

enum EContentBufferMode : int32_t {
    ContentBufferModeSingle = 0,
    ContentBufferModeFixedSize = 1,
};

class CContentBufferManager {
public:
    CContentBufferManager();
    ~CContentBufferManager();
    CContentBufferManager(const CContentBufferManager&) = delete;
    CContentBufferManager& operator=(const CContentBufferManager&) = delete;

    virtual void Initialize(int32_t mode, uint32_t bufferSize);
    virtual int32_t GetEmptyContentBuffer(ContentBuffer* record, uint32_t size);
    virtual int32_t FreeContentBuffer(ContentBuffer* record);
    virtual int32_t SetContent(const ContentBuffer* record);
    virtual int32_t AddContent(const ContentBuffer* record);
    virtual int32_t RemoveContent(ContentBuffer* record);
    virtual void CleanUp();
    virtual uint8_t* GetContentBuffer();
    virtual bool IsTopBufferFull();
    virtual uint32_t GetContentBufferUsed();
    virtual void SetTopBufferSize(uint32_t size) { m_ulTopCapacity = size; }
    virtual uint32_t GetTopBufferSize() { return m_ulTopCapacity; }
    virtual void SetTopBufferUsed(uint32_t used) { m_ulTopUsed = used; }
    virtual void SetTopBuffer(uint8_t* buffer) { m_pTopBuffer = buffer; }
    virtual int32_t ReadData(uint8_t* destination, uint32_t count, uint32_t* given);

    int32_t GetMode() const { return m_nMode; }
    uint32_t GetBufferSize() const { return m_ulBufferSize; }

private:
    int32_t AllocateBytes(uint8_t** buffer, uint32_t size);
    int32_t IncreaseInternalBufferSize(uint32_t additional);
    int32_t CopyBytes(const uint8_t* source, uint8_t* destination, uint32_t count);
    void ReleaseAll();

    int32_t m_nMode;
    uint32_t m_ulBufferSize;
    uint32_t m_ulReadOffset;
    CRITICAL_SECTION m_Lock;
    uint8_t* m_pTopBuffer;
    std::list<uint8_t*> m_FullBuffers;
    uint32_t m_ulTopCapacity;
    uint32_t m_ulTopUsed;
};

} // namespace KvIOStack
