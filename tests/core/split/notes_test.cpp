#include "core/split/notes.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/audio/level_segments.hpp"

namespace sondrel {
namespace {

using test::Stretch;

// Groove noise at -60 dB (the floor), a sound, then the noise again; the mask is silent where the
// level lies below -54 dB.
struct Sound {
    std::vector<float> levels;
    std::vector<bool> mask;
};

Sound sound_in_noise(const std::vector<Stretch>& sound) {
    std::vector<Stretch> stretches{{-60.0F, 100}};
    stretches.insert(stretches.end(), sound.begin(), sound.end());
    stretches.push_back({-60.0F, 100});
    Sound out{test::envelope_in_windows(stretches).levels, {}};
    for (float level : out.levels) out.mask.push_back(level < -54.0F);
    return out;
}

// A note is loud and lasts, or has an attack and rings on; a click stops within a window or two,
// and a burst as long as an attack that stops dead may be a struck first note, but is no note.
TEST(NoteFinder, TellsNotesFromClicksAndBursts) {
    struct Case {
        const char* name;
        std::vector<Stretch> sound;
        bool note;
        bool burst;
    };
    for (const Case& c : {
             Case{"a held note", {{-40.0F, 12}}, true, false},
             Case{"a click", {{-40.0F, 2}}, false, false},
             Case{"a struck note ringing on", {{-40.0F, 6}, {-55.0F, 10}}, true, false},
             Case{"a burst stopping dead", {{-40.0F, 6}}, false, true},
             Case{"a held sound too faint for a note", {{-51.0F, 20}}, false, false},
         }) {
        SCOPED_TRACE(c.name);
        const Sound sound = sound_in_noise(c.sound);
        const NoteFinder notes(sound.levels, -60.0F, 0.01);
        EXPECT_EQ(notes.holds_note(sound.mask, 0, sound.levels.size(), -60.0F), c.note);
        EXPECT_EQ(notes.holds_burst(sound.mask, 0, sound.levels.size(), -60.0F), c.burst);
    }
}

TEST(NoteFinder, SeeksOnlyBetweenItsBounds) {
    const Sound sound = sound_in_noise({{-40.0F, 12}});
    const NoteFinder notes(sound.levels, -60.0F, 0.01);
    EXPECT_FALSE(notes.holds_note(sound.mask, 0, 100, -60.0F));
    EXPECT_FALSE(notes.holds_note(sound.mask, 112, sound.levels.size(), -60.0F));
    EXPECT_EQ(notes.note_windows(), 10U);
}

}  // namespace
}  // namespace sondrel
