#pragma once

/// Where a parameter change comes from. The instrument tells the host of the
/// user's changes (the editor, a learned controller) and not of the host's
/// own; the engine applies a value a program load sets as loaded (a filter
/// jumps to a loaded cutoff rather than gliding to it).
enum class ParameterSource {
    user,         ///< the editor or a learned MIDI controller: the host is told
    host,         ///< the host set it (automation, its generic editor)
    programLoad,  ///< part of a whole program being pushed into the engine
};
