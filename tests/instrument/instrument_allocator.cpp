#include <gtest/gtest.h>

#include <vector>

#include "instrument/VoiceAllocator.h"

namespace {

std::vector<int> voicesOf(const VoiceAllocator::List& l) {
    std::vector<int> v;
    for (int32_t i = 0; i < l.size(); ++i) v.push_back(l[i].voice);
    return v;
}

}  // namespace

TEST(VoiceAllocator, OneVoiceIsReusedFreedReleasedOrStolen) {
    VoiceAllocator a;
    a.setPolyphony(1);
    EXPECT_EQ(a.noteOn(60), 0);       // from free
    EXPECT_EQ(a.noteOn(62), 0);       // stolen from the held note
    EXPECT_EQ(a.noteOff(60), -1);     // the stolen note is forgotten
    EXPECT_EQ(a.noteOff(62), 0);
    EXPECT_EQ(a.noteOn(64), 0);       // from released
    EXPECT_TRUE(a.releasedList().empty());
    EXPECT_EQ(a.noteOff(64), 0);
    a.voiceFinished(0);
    EXPECT_EQ(voicesOf(a.freeList()), std::vector<int>({0}));
    EXPECT_EQ(a.noteOn(65), 0);
}

TEST(VoiceAllocator, OrderOfHandingOut) {
    VoiceAllocator a;
    a.setPolyphony(4);
    // The back of free first: after setPolyphony the first note gets voice 3.
    EXPECT_EQ(a.noteOn(10), 3);
    EXPECT_EQ(a.noteOn(11), 2);
    EXPECT_EQ(a.noteOn(12), 1);
    EXPECT_EQ(a.noteOn(13), 0);
    // All held: the oldest held note's voice.
    EXPECT_EQ(a.noteOn(14), 3);
    EXPECT_EQ(voicesOf(a.heldList()), std::vector<int>({2, 1, 0, 3}));
    // Some released: the one released longest ago first.
    EXPECT_EQ(a.noteOff(12), 1);
    EXPECT_EQ(a.noteOff(11), 2);
    EXPECT_EQ(a.noteOn(15), 1);
    EXPECT_EQ(a.noteOn(16), 2);
    // A finished voice goes to the back of free and is reused first.
    EXPECT_EQ(a.noteOff(13), 0);
    a.voiceFinished(0);
    a.voiceFinished(2);  // not released: ignored
    EXPECT_EQ(voicesOf(a.freeList()), std::vector<int>({0}));
    EXPECT_EQ(a.noteOn(17), 0);
}

TEST(VoiceAllocator, SameNoteTwiceReleasesOldestFirst) {
    VoiceAllocator a;
    a.setPolyphony(3);
    const int first = a.noteOn(60);
    const int second = a.noteOn(60);
    EXPECT_NE(first, second);
    EXPECT_EQ(a.noteOff(60), first);
    EXPECT_EQ(a.noteOff(60), second);
    EXPECT_EQ(a.noteOff(60), -1);
}

TEST(VoiceAllocator, PolyphonyAndPoolSize) {
    VoiceAllocator a;
    a.setPolyphony(80);
    EXPECT_EQ(a.polyphony(), VoiceAllocator::kCapacity);
    EXPECT_EQ(a.freeList().size(), VoiceAllocator::kCapacity);
    a.noteOn(1);
    a.setPolyphony(a.polyphony());  // forgets every note
    EXPECT_TRUE(a.heldList().empty());
    EXPECT_EQ(a.freeList().size(), VoiceAllocator::kCapacity);
    // A smaller pool lowers the polyphony; the free list never holds voices at
    // or above it.
    a.setPolyphony(5);
    a.setMaxVoices(16);
    EXPECT_EQ(a.freeList().size(), 5);
    a.setMaxVoices(3);
    EXPECT_EQ(a.polyphony(), 3);
    EXPECT_EQ(voicesOf(a.freeList()), std::vector<int>({0, 1, 2}));
    for (int i = 0; i < 40; ++i) {
        const int v = a.noteOn(i);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 3);
    }
    EXPECT_EQ(a.heldList().size(), 3);
}
