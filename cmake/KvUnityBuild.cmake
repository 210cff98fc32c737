# Unity builds. A typical source of ours is short, and most of its compile time goes to what every
# source repeats: the headers beyond the precompiled ones (the data-binding runtime, the documents'
# classes, GoogleMock's matchers) and the code the optimizer generates for each inline function and
# template the source uses. Compiled in batches of KV_UNITY_BUILD_BATCH_SIZE sources per translation
# unit, each batch does that once. Both trees build the product, so the 32-bit tree gains as well.
# A source's own definitions in an anonymous namespace can clash with another's in its batch: the
# per-source log definitions (foundation/logging/LogFunction.h) live in a namespace named
# KV_UNITY_ID, which CMake defines before each source of a batch to a name of its own; other clashes
# are named apart in the sources. -DKV_UNITY_BUILD=OFF compiles each source on its own (to check
# that a source includes what it uses, and that no clash hides in a batch).

option(KV_UNITY_BUILD "Compile the sources of each target in batches" ON)
set(KV_UNITY_BUILD_BATCH_SIZE 8 CACHE STRING "Sources per unity translation unit")
set(CMAKE_UNITY_BUILD ${KV_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${KV_UNITY_BUILD_BATCH_SIZE})
set(CMAKE_UNITY_BUILD_UNIQUE_ID KV_UNITY_ID)
