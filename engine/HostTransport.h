#pragma once

/// Where the host's transport stands at the first frame of the block being
/// rendered, as the plug-in format reported it. Written by the audio thread
/// before each block, read by the engine during it.
struct HostTransport {
    bool playing = false;
    /// Playing in this block and not in the one before: the song (re)starts.
    bool started = false;
    /// The host reports the song position.
    bool hasPosition = false;
    /// The song position in quarter notes.
    double quarters = 0.0;
};
