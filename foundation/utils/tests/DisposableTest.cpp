// Reference counting and the live-object set.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/utils/Disposable.h"

namespace {

struct ISample : public virtual IDisposable {
    virtual int Value() = 0;
};
struct IOther : public virtual IDisposable {
    virtual int Other() = 0;
};

// A concrete class with two interfaces, as the libraries' classes are; counts its destructions.
class CSample : public IDisposableImpl, public ISample, public IOther {
public:
    explicit CSample(int* destroyed) : m_pDestroyed(destroyed) {}
    ~CSample() override { ++*m_pDestroyed; }
    int Value() override { return 1; }
    int Other() override { return 2; }

private:
    int* m_pDestroyed;
};

TEST(Disposable, CreatorAddsTheFirstReferenceAndOneDisposeDeletes)
{
    int destroyed = 0;
    CSample* object = new CSample(&destroyed);
    IDisposable* asDisposable = static_cast<ISample*>(object);
    EXPECT_EQ(object->GetRefCount(), 0);
    EXPECT_TRUE(KvUtils::CDisposableSet::Contains(asDisposable));
    EXPECT_EQ(object->AddRef(), 1);
    EXPECT_EQ(static_cast<ISample*>(object)->Dispose(), 0);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(KvUtils::CDisposableSet::Contains(asDisposable));
}

TEST(Disposable, KeptObjectSurvivesZeroAndGoesBelow)
{
    int destroyed = 0;
    CSample object(&destroyed);  // owned by scope, pinned
    object.SetKeep(true);
    EXPECT_TRUE(object.GetKeep());
    object.AddRef();
    EXPECT_EQ(object.Dispose(), 0);
    EXPECT_EQ(object.Dispose(), -1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(KvUtils::CDisposableSet::Contains(static_cast<IOther*>(&object)));
}

TEST(Disposable, SecondEntriesBehaveLikeTheFirst)
{
    int destroyed = 0;
    CSample* object = new CSample(&destroyed);
    const IDisposable* constView = static_cast<IOther*>(object);
    EXPECT_EQ(constView->AddRef(), 1);  // the second AddRef entry
    EXPECT_EQ(object->AddRef(), 2);
    EXPECT_EQ(constView->Dispose(), 1);  // the second Dispose entry
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(constView->Dispose(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(Disposable, EveryConcreteClassNamesItselfWithTheFixedText)
{
    int destroyed = 0;
    CSample object(&destroyed);
    EXPECT_STREQ(object.GetTypeName(), "<GetTypeName(): class identification disabled, refer to IDisposableImpl>");
    EXPECT_EQ(object.GetTypeNameW(), L"<GetTypeName(): class identification disabled, refer to IDisposableImpl>");
}

TEST(Disposable, CountIsExactUnderConcurrentAddRefAndDispose)
{
    int destroyed = 0;
    CSample* object = new CSample(&destroyed);
    object->AddRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([object] {
            for (int i = 0; i < 2000; ++i) {
                object->AddRef();
                object->Dispose();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(destroyed, 0);
    object->Dispose();
    EXPECT_EQ(destroyed, 1);
}

TEST(TDisposablePtr, HoldsAndGivesBackOneReference)
{
    int destroyed = 0;
    CSample* object = new CSample(&destroyed);
    object->AddRef();
    {
        KvUtils::TDisposablePtr<ISample> owner(object);
        KvUtils::TDisposablePtr<ISample> shared = owner;
        EXPECT_EQ(object->GetRefCount(), 2);
    }
    EXPECT_EQ(destroyed, 1);
}

} // namespace
