#pragma once

// A loopback OSC peer for the sender's tests: the framework's receiver on a
// socket bound to 127.0.0.1, collecting what arrives.

#include <gtest/gtest.h>
#include <juce_osc/juce_osc.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace osctest
{
struct Received
{
    std::string address;
    std::string types;
    std::vector<float> floats; // every argument, ints widened
};

class LoopbackPeer : private juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
{
public:
    LoopbackPeer()
    {
        bound = socket.bindToPort (0, "127.0.0.1");
        if (bound)
        {
            receiver.addListener (this);
            bound = receiver.connectToSocket (socket);
        }
    }

    ~LoopbackPeer() override
    {
        receiver.removeListener (this);
        receiver.disconnect();
    }

    int port() const { return socket.getBoundPort(); }

    // Everything sent before the marker on the same socket arrives before it
    // on the loopback interface; the wait is bounded so a lost packet fails
    // the test instead of hanging it.
    std::vector<Received> takeUntil (const std::string& marker)
    {
        std::unique_lock<std::mutex> lock (mutex);
        const bool seen = arrived.wait_for (lock, std::chrono::seconds (10), [&] {
            for (auto& m : messages)
                if (m.address == marker)
                    return true;
            return false;
        });
        EXPECT_TRUE (seen) << "marker " << marker << " never arrived";
        std::vector<Received> out;
        while (! messages.empty())
        {
            auto m = messages.front();
            messages.erase (messages.begin());
            if (m.address == marker)
                break;
            out.push_back (m);
        }
        return out;
    }

    bool bound = false;

private:
    void oscMessageReceived (const juce::OSCMessage& message) override
    {
        Received r;
        r.address = message.getAddressPattern().toString().toStdString();
        for (const auto& arg : message)
        {
            r.types += (char) arg.getType();
            if (arg.isInt32())
                r.floats.push_back ((float) arg.getInt32());
            else if (arg.isFloat32())
                r.floats.push_back (arg.getFloat32());
        }
        {
            const std::lock_guard<std::mutex> lock (mutex);
            messages.push_back (std::move (r));
        }
        arrived.notify_all();
    }

    juce::DatagramSocket socket { false };
    juce::OSCReceiver receiver;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Received> messages;
};
} // namespace osctest
