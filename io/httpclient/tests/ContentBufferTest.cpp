// Content buffers: one growing buffer, fixed-size buffers handed out in arrival order, the results
// of the calls that have nothing to do.
#include <gtest/gtest.h>

#include <string>

#include "io/httpclient/ContentBufferManager.h"
#include "io/httpclient/HttpClient.h"

using namespace KvIOStack;

namespace {

// Wraps the string's bytes as a record whose size and used both equal its length. The record
// points into the string's own storage, so the string must stay alive and unchanged while the
// record is in use.
ContentBuffer Record(std::string& bytes)
{
    return ContentBuffer{reinterpret_cast<uint8_t*>(&bytes[0]), static_cast<uint32_t>(bytes.size()),
                         static_cast<uint32_t>(bytes.size())};
}

TEST(ContentBuffers, SingleBufferGrowsAtLeastTwofoldAndKeepsEveryByte)
{
    CContentBufferManager manager;
    // Single mode starting at 4096 bytes: the first 4096-byte piece fills it exactly, so the
    // 10-byte piece forces growth to 8192. That is twice 4096 and enough for 4106, and the two
    // pieces sit back to back at offsets 4095 and 4096.
    manager.Initialize(ContentBufferModeSingle, 4096);
    std::string first(4096, 'a'), second(10, 'b');
    ContentBuffer a = Record(first), b = Record(second);
    ASSERT_EQ(ContentBuffer_Success, manager.AddContent(&a));
    ASSERT_EQ(ContentBuffer_Success, manager.AddContent(&b));
    EXPECT_EQ(4106u, manager.GetContentBufferUsed());
    EXPECT_EQ(8192u, manager.GetTopBufferSize());
    EXPECT_EQ('a', manager.GetContentBuffer()[4095]);
    EXPECT_EQ('b', manager.GetContentBuffer()[4096]);

    // One piece larger than the doubled size gets exactly its room.
    std::string large(20000, 'c');
    ContentBuffer c = Record(large);
    ASSERT_EQ(ContentBuffer_Success, manager.AddContent(&c));
    // 8192 doubled is 16384, less than 4106 + 20000 = 24106, so the buffer takes exactly 24106
    // rather than a doubled size.
    EXPECT_EQ(24106u, manager.GetTopBufferSize());
    EXPECT_EQ('c', manager.GetContentBuffer()[24105]);
}

// A body that arrives in many small pieces moves to a new buffer a logarithmic number of times,
// not once per piece (which copies the body quadratically).
TEST(ContentBuffers, SmallPiecesReallocateRarely)
{
    CContentBufferManager manager;
    manager.Initialize(ContentBufferModeSingle, 4096);
    std::string piece(100, 'p');
    uint32_t reallocations = 0;
    // Each change of the top buffer size counts as one reallocation. 10000 pieces of 100 bytes
    // make 1000000 bytes, and doubling from 4096 passes that after 8 steps (4096 × 256 = 1048576),
    // under the bound of 10.
    uint32_t capacity = manager.GetTopBufferSize();
    for (int i = 0; i < 10000; ++i) {
        ContentBuffer record = Record(piece);
        ASSERT_EQ(ContentBuffer_Success, manager.AddContent(&record));
        if (manager.GetTopBufferSize() != capacity) {
            ++reallocations;
            capacity = manager.GetTopBufferSize();
        }
    }
    EXPECT_EQ(1000000u, manager.GetContentBufferUsed());
    EXPECT_LE(reallocations, 10u);
    EXPECT_LE(capacity, 2u * 1000000u);
}

TEST(ContentBuffers, FixedSizeBuffersComeOutInArrivalOrder)
{
    CContentBufferManager manager;
    // Fixed-size mode with 1000-byte buffers. The 2500 bytes are 'A' for the first 1000, 'B' for
    // the next 1000 and 'C' for the last 500, so each buffer's first byte shows which one came
    // out.
    manager.Initialize(ContentBufferModeFixedSize, 1000);
    std::string bytes;
    for (int i = 0; i < 2500; ++i)
        bytes += static_cast<char>('A' + i / 1000);
    ContentBuffer record = Record(bytes);
    ASSERT_EQ(ContentBuffer_Success, manager.AddContent(&record));
    EXPECT_TRUE(manager.IsTopBufferFull());
    EXPECT_EQ(2500u, manager.GetContentBufferUsed());
    // In fixed-size mode the content is taken out buffer by buffer through RemoveContent, and
    // GetContentBuffer gives null here.
    EXPECT_EQ(nullptr, manager.GetContentBuffer());
    const uint32_t expectedUsed[] = {1000, 1000, 500};
    const char expectedFirst[] = {'A', 'B', 'C'};
    for (int i = 0; i < 3; ++i) {
        ContentBuffer out{nullptr, 0, 0};
        ASSERT_EQ(ContentBuffer_Success, manager.RemoveContent(&out));
        EXPECT_EQ(expectedUsed[i], out.used);
        EXPECT_EQ(expectedFirst[i], static_cast<char>(out.data[0]));
        // Freeing the removed buffer clears its data pointer. After all three are taken, the used
        // total is back to 0.
        manager.FreeContentBuffer(&out);
        EXPECT_EQ(nullptr, out.data);
    }
    EXPECT_EQ(0u, manager.GetContentBufferUsed());
}

struct ResultCase {
    const char* proves;
    int32_t mode;
    uint32_t size;
    uint32_t used;  // of the record added; 0 with data means "nothing to add"
    bool nullData;
    int32_t result;
    HRESULT clientCode;
};

// Each case adds a 16-byte record and expects nothing kept. The client is expected to map every
// one of these results to S_OK.
const ResultCase kResultCases[] = {
    {"fixed-size mode without a size cannot hold anything", ContentBufferModeFixedSize, 0, 10, false,
     ContentBuffer_ZeroBufferSize, S_OK},
    {"an empty record is nothing to do", ContentBufferModeSingle, 100, 0, false, ContentBuffer_NothingToDo, S_OK},
    {"a record without data is refused", ContentBufferModeSingle, 100, 10, true, ContentBuffer_NoData, S_OK},
    {"an unknown mode allocates nothing and refuses content", 7, 100, 10, false, ContentBuffer_InvalidMode, S_OK},
};

class ContentBufferResults : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ContentBufferResults, AreReportedAndMapped)
{
    const ResultCase& c = GetParam();
    CContentBufferManager manager;
    manager.Initialize(c.mode, c.size);
    std::string bytes(16, 'x');
    // The record's size is always 16. Used comes from the case, and data is null only when
    // nullData is set.
    ContentBuffer record{c.nullData ? nullptr : reinterpret_cast<uint8_t*>(&bytes[0]), 16, c.used};
    EXPECT_EQ(c.result, manager.AddContent(&record)) << c.proves;
    EXPECT_EQ(0u, manager.GetContentBufferUsed()) << c.proves;
    // A client on a null connection, built only to call its mapping of content-buffer results to
    // client errors.
    CHTTPClient client(nullptr);
    EXPECT_EQ(c.clientCode, client.MapContentBufferErrorToHttpClientError(c.result)) << c.proves;
}

INSTANTIATE_TEST_SUITE_P(ContentBuffers, ContentBufferResults, ::testing::ValuesIn(kResultCases));

// A manager that was never initialized still takes content. ReadData gives at most the requested
// count from the front each call, so 150 bytes come out as 100 and then 50, leaving nothing used.
TEST(ContentBuffers, ReadDataHandsOutTheFrontBufferInPieces)
{
    CContentBufferManager manager;
    std::string bytes(150, 'r');
    ContentBuffer record = Record(bytes);
    ASSERT_EQ(ContentBuffer_Success, manager.AddContent(&record));
    uint8_t out[200];
    uint32_t given = 0;
    ASSERT_EQ(ContentBuffer_Success, manager.ReadData(out, 100, &given));
    EXPECT_EQ(100u, given);
    ASSERT_EQ(ContentBuffer_Success, manager.ReadData(out, 100, &given));
    EXPECT_EQ(50u, given);
    EXPECT_EQ(0u, manager.GetContentBufferUsed());
}

TEST(ContentBuffers, NewManagerAndClientMappingFacts)
{
    CContentBufferManager manager;
    EXPECT_TRUE(manager.IsTopBufferFull());  // 0 of 0 in mode 0
    CHTTPClient client(nullptr);
    // Results 1 to 4, passed as raw numbers, map to four different client errors.
    EXPECT_EQ(Error_Fail, client.MapContentBufferErrorToHttpClientError(1));
    EXPECT_EQ(Error_OutOfMemory, client.MapContentBufferErrorToHttpClientError(2));
    EXPECT_EQ(Error_ContentBuffer, client.MapContentBufferErrorToHttpClientError(3));
    EXPECT_EQ(Error_Cancelled, client.MapContentBufferErrorToHttpClientError(4));
}

} // namespace
