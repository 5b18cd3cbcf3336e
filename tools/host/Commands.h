#pragma once
// The commands of tolvane-host; each answers the process exit code.

/// tolvane-host info PLUGIN
int infoCommand(int argc, char** argv);
/// tolvane-host render PLUGIN --midi FILE.mid --out FILE.wav [options]
int renderCommand(int argc, char** argv);
/// tolvane-host bench PLUGIN [--midi FILE.mid] [options]
int benchCommand(int argc, char** argv);
/// tolvane-host editor PLUGIN [options]
int editorCommand(int argc, char** argv);
/// tolvane-host compare REFERENCE.wav OTHER.wav [--max-db DB]
int compareCommand(int argc, char** argv);
