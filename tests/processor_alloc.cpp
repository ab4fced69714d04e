// Nothing on the audio thread allocates: this program replaces the C
// allocator (which operator new, JUCE's heap blocks and the containers all
// end in) and counts every allocation made while the audio thread is inside
// processBlock. After a few blocks to settle in (the host's and the
// processor's MIDI buffers may grow at first), the count must stay 0
// whatever the block size, the parameters, the transport, the views' pokes
// and grips, a new world, a reseed or the world prepared again after a
// restored state.
#include "ProcessorProbe.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
// Set on the audio thread around processBlock only. Plain thread-local data
// of the program itself: reading it allocates nothing.
thread_local bool watching = false;
std::atomic<int> allocations { 0 };

// Where the first counted allocation came from, for the failure message.
void* firstStack[32];
std::atomic<int> firstStackDepth { 0 };

void noteAllocation() noexcept
{
    if (! watching)
        return;
    if (allocations.fetch_add (1) == 0)
    {
        watching = false; // backtrace must not count itself
        firstStackDepth.store (backtrace (firstStack, 32));
        watching = true;
    }
}
} // namespace

extern "C"
{
void* malloc (size_t n)
{
    noteAllocation();
    return __libc_malloc (n);
}

void* calloc (size_t count, size_t n)
{
    noteAllocation();
    return __libc_calloc (count, n);
}

void* realloc (void* p, size_t n)
{
    noteAllocation();
    return __libc_realloc (p, n);
}

void* memalign (size_t alignment, size_t n)
{
    noteAllocation();
    return __libc_memalign (alignment, n);
}

void* aligned_alloc (size_t alignment, size_t n)
{
    noteAllocation();
    return __libc_memalign (alignment, n);
}

int posix_memalign (void** out, size_t alignment, size_t n)
{
    noteAllocation();
    void* p = __libc_memalign (alignment, n);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

void free (void* p)
{
    __libc_free (p);
}
}

namespace
{
constexpr double kRate = 48000.0;
constexpr int kLargest = 2048;

class WatchedHost
{
public:
    WatchedHost() : storage (2, kLargest)
    {
        midi.ensureSize (16384);
        processor.running.store (true);
        processor.setRateAndBufferSizeDetails (kRate, kLargest);
        processor.prepareToPlay (kRate, kLargest);
        // backtrace loads its unwinder on first use; do that here, not on
        // the audio thread.
        void* warm[2];
        backtrace (warm, 2);
    }

    // One block; returns how many allocations it made.
    int play (int n)
    {
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, n);
        midi.clear();
        const int before = allocations.load();
        watching = true;
        processor.processBlock (block, midi);
        watching = false;
        return allocations.load() - before;
    }

    HalcyraProcessor processor;

private:
    juce::AudioBuffer<float> storage;
    juce::MidiBuffer midi;
};

void printFirstStack()
{
    const int depth = firstStackDepth.load();
    if (depth > 0)
    {
        const char line[] = "first allocation on the audio thread:\n";
        [[maybe_unused]] auto ignored = write (2, line, sizeof line - 1);
        backtrace_symbols_fd (firstStack, depth, 2);
    }
}
} // namespace

TEST (AudioThreadAllocations, NoneOnceThePlaySettles)
{
    WatchedHost host;
    auto& p = host.processor;
    auto& w = p.world;

    // The hook sees what the audio thread would allocate.
    {
        const int seen = allocations.load();
        watching = true;
        auto* volatile probe = new std::vector<int> (100);
        watching = false;
        delete probe;
        ASSERT_GE (allocations.load() - seen, 2) << "the allocator hook is not in force";
    }

    // Settling in: a few blocks of several sizes, so that the MIDI buffers
    // that may grow to their working size have done so.
    for (int n : { 64, 512, 2048, 1, 100 })
        host.play (n);
    for (int b = 0; b < 200; ++b)
        host.play (512);

    const int before = allocations.load();
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const int sizes[] = { 1, 16, 64, 100, 512, 1024, 2048, 333 };
    auto params = p.getParameters();

    for (int b = 0; b < 3000; ++b)
    {
        // Between blocks, as a host and the views would: automation, the
        // play button, pokes and grips, a new world, a new seed.
        params[b % params.size()]->setValueNotifyingHost (unit (rng));
        if (b % 400 == 0)
            p.running.store (! p.running.load());
        if (b % 7 == 0)
        {
            halc::ExciteSlot poke;
            poke.kind = static_cast<halc::Agent> (b % 5);
            poke.code = static_cast<halc::ExciteCommand> (b % 10);
            poke.value = unit (rng);
            poke.amount = unit (rng);
            w.pushExcite (poke);
        }
        auto& grip = w.grips[(b / 50) % halc::World::numStems];
        if (b % 50 == 0)
        {
            grip.grabPos.store ((double) w.renderedSamples.load() - 2000.0);
            grip.loop.store (b % 100 == 0);
            grip.held.store (true);
        }
        else if (b % 50 == 25)
        {
            grip.flingVel.store (0.5);
            grip.held.store (false);
        }
        if (b % 500 == 250)
            w.requestedWorld.store ((b / 500) % 6);
        if (b % 1000 == 999)
            w.seedRequest.store ((uint64_t) b * 2654435761u | 1u);
        if (b == 1500)
            probe (p).airResetRequest.store (true); // a restored host state changed the world
        if (b == 2200)
        {
            // A non-finite sample where the next block reads: the world heals.
            auto& ring = w.rings[1];
            const auto heard = (int64_t) w.renderedSamples.load() - (int64_t) w.playPosition.load();
            ring.left[(size_t) ((heard + 1) & ring.mask)] = std::nanf ("");
        }

        host.play (sizes[b % 8]);
    }

    const int made = allocations.load() - before;
    if (made != 0)
        printFirstStack();
    EXPECT_EQ (made, 0) << "processBlock allocated on the audio thread";
}
