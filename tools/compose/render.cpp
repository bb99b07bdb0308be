/*
 * Plays a song through FluidSynth offline: it configures a synthesiser from the song's effect
 * values, sets up one channel per part, then alternates between rendering up to the next event and
 * sending that event. A loop is rendered for two periods and a fade, and the second period is
 * kept; a one-shot is kept whole and faded. Mastering comes last because it must measure the
 * finished audio. Failures leave as RenderError, and the owning pointers release whatever was
 * created by then.
 */
#include "tools/compose/render.h"

#include <fluidsynth.h>

#include <algorithm>
#include <memory>

#include "tools/compose/events.h"

namespace wm::compose {

namespace {

// Deleters that let unique_ptr own the library's handles. In render the settings are created first
// and so destroyed last, as the synthesiser must be deleted before the settings it was made from.
struct SettingsFree { void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); } };
struct SynthFree { void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); } };

// The log handlers belong to the library as a whole, so these levels stay muted after render
// returns.
void quietLogs() {
    // Only errors: the soundfont's informational chatter would bury the measurements.
    for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, nullptr, nullptr);
}

}  // namespace

Stereo render(const Song& song, const RenderOptions& options) {
    quietLogs();
    std::unique_ptr<fluid_settings_t, SettingsFree> settings(new_fluid_settings());
    fluid_settings_t* s = settings.get();
    fluid_settings_setnum(s, "synth.sample-rate", kSampleRate);
    // Matches the parser's limit of 16 parts, each on its own channel.
    fluid_settings_setint(s, "synth.midi-channels", 16);
    fluid_settings_setint(s, "synth.polyphony", 1024);  // no voice is ever stolen
    fluid_settings_setint(s, "synth.cpu-cores", 1);     // the same samples on every run
    fluid_settings_setnum(s, "synth.gain", 0.5);
    fluid_settings_setint(s, "synth.reverb.active", 1);
    fluid_settings_setnum(s, "synth.reverb.level", song.reverbLevel);
    fluid_settings_setnum(s, "synth.reverb.room-size", song.reverbSize);
    fluid_settings_setnum(s, "synth.reverb.damp", 0.3);
    fluid_settings_setnum(s, "synth.reverb.width", 0.8);
    fluid_settings_setint(s, "synth.chorus.active", 1);
    fluid_settings_setnum(s, "synth.chorus.level", song.chorusLevel);
    fluid_settings_setnum(s, "synth.chorus.depth", song.chorusDepth);

    std::unique_ptr<fluid_synth_t, SynthFree> synthOwner(new_fluid_synth(s));
    fluid_synth_t* synth = synthOwner.get();
    if (!synth) throw RenderError("cannot start the synthesiser");
    // The font's id is needed to select programmes, so loading must come before the channel
    // set-up.
    int font = fluid_synth_sfload(synth, options.soundfont.c_str(), 1);
    if (font == FLUID_FAILED) throw RenderError(options.soundfont + ": cannot load the soundfont");
    fluid_synth_set_interp_method(synth, -1, FLUID_INTERP_HIGHEST);

    auto setup = channels(song);
    for (size_t i = 0; i < setup.size(); ++i) {
        const Channel& c = setup[i];
        int ch = static_cast<int>(i);
        // Drums may sit on whichever channel their part has, so the type is set per part instead
        // of relying on MIDI's customary drum channel.
        fluid_synth_set_channel_type(synth, ch, c.drum ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
        if (fluid_synth_program_select(synth, ch, font, c.bank, c.program) != FLUID_OK)
            throw RenderError(options.soundfont + " has no instrument " + std::to_string(c.bank) + ":" +
                              std::to_string(c.program) + " for part '" + song.parts[i].name + "'");
        // Muted parts still receive their notes; only their volume is 0. Each solo render thus
        // runs through the same events as the full mix.
        bool silent = options.solo >= 0 && options.solo != ch;
        fluid_synth_cc(synth, ch, 7, silent ? 0 : c.volume);
        fluid_synth_cc(synth, ch, 10, c.pan);
        fluid_synth_cc(synth, ch, 91, c.reverb);
        fluid_synth_cc(synth, ch, 93, c.chorus);
    }

    const size_t period = renderFrames(song);
    const size_t fade = song.loop ? std::min(period, static_cast<size_t>(options.loopFade * kSampleRate)) : 0;
    // joinLoop starts at `period` and needs start + period + fade frames, which is exactly this
    // total. For a one-shot, `period` already includes the tail.
    const size_t total = song.loop ? 2 * period + fade : period;
    Stereo raw;
    raw.left.assign(total, 0.0f);
    raw.right.assign(total, 0.0f);
    size_t done = 0;
    auto renderTo = [&](size_t frame) {
        // The cap keeps writes inside the buffers. An event at a frame already reached renders
        // nothing, so simultaneous events go out together.
        frame = std::min(frame, total);
        while (done < frame) {
            int len = static_cast<int>(std::min<size_t>(frame - done, 4096));
            fluid_synth_write_float(synth, len, raw.left.data() + done, 0, 1, raw.right.data() + done, 0, 1);
            done += static_cast<size_t>(len);
        }
    };
    // The third pass is needed only for the notes that begin within the fade just after the
    // second; the break drops the rest.
    for (const Event& e : schedule(song, song.loop ? 3 : 1)) {
        if (e.frame >= static_cast<long long>(total)) break;
        renderTo(static_cast<size_t>(std::max(0LL, e.frame)));
        if (e.on) fluid_synth_noteon(synth, e.channel, e.key, e.velocity);
        else fluid_synth_noteoff(synth, e.channel, e.key);
    }
    // Renders what follows the last event, where held sounds and reverb die away.
    renderTo(total);

    Stereo out;
    if (song.loop) {
        out = joinLoop(raw, period, period, fade);
    } else {
        out = std::move(raw);
        fadeOut(out, std::min(period, static_cast<size_t>(0.5 * kSampleRate)));  // ends in silence, not a cut
    }
    if (options.master) master(out, options.targetRms, options.ceiling);
    return out;
}

}  // namespace wm::compose
