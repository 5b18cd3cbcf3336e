/*
 * Fixes the binary contract between a VST3 host and a plug-in: tables of virtual methods, plain
 * structures and constants, with no behaviour beyond building and comparing identifiers. A caller
 * gets a factory, creates an object by class id and interface id, and reaches its other interfaces
 * through queryInterface with the iid constant of the interface wanted. For a block, ProcessData
 * gathers the audio buses, parameter queues, event lists and transport context that
 * IAudioProcessor::process works on, while the controller, unit and view interfaces serve
 * parameters, programs and the window. The order of methods and members is itself the contract, so
 * nothing may be inserted, removed or reordered. The assertions at the end stop the build when the
 * layout of a checked structure shifts.
 */
#pragma once
// The VST3 binary interface as this tree uses it: the COM-style objects a
// host and a plug-in hand each other, declared here from the interface facts
// alone (identifiers, method order, calling convention, structure layouts,
// constant values; vst3/README.md lists them and where they come from). Only
// what the adapter and tolvane-host call is declared.
//
// Every interface is a class of pure virtual methods whose table starts with
// queryInterface, addRef and release; a derived interface appends its
// methods after its base's. 32-bit Windows calls them __stdcall, every other
// system with the compiler's default convention. Structures keep the
// compiler's natural layout on every system built here (the interface packs
// to 8 or 16 bytes, which is natural for these members).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/Os.h"

#if TOLVANE_OS_WINDOWS_X86
// Under __stdcall the called method removes its arguments from the stack, under the default
// convention it does not. A declaration that leaves the macro out would therefore unbalance the
// stack on 32-bit Windows, while it would go unnoticed elsewhere.
#define TOLVANE_VST3_CALL __stdcall
#else
#define TOLVANE_VST3_CALL
#endif

namespace vst3 {

using tresult = int32_t;
using TBool = uint8_t;
using char16 = char16_t;
using String128 = char16[128];
using FIDString = const char*;
using ParamID = uint32_t;
using ParamValue = double;
using UnitID = int32_t;
using ProgramListID = int32_t;
using MediaType = int32_t;
using BusDirection = int32_t;
using SpeakerArrangement = uint64_t;

// --- Results -------------------------------------------------------------------------
// Windows uses the COM values; other systems small numbers.
#if TOLVANE_OS_WINDOWS
constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
// Success is 0 on both branches, and a plain refusal is the positive 1. Callers compare with
// kResultOk, since a test for negative values would let kResultFalse through as success.
constexpr tresult kResultOk = 0;
constexpr tresult kResultFalse = 1;
// The cast keeps the bits and makes the top one the sign, so 0x80070057 becomes -2147024809,
// negative as COM failure codes are.
constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
// Here kNoInterface is the one negative code and the failures below are positive, so code for
// several systems can't tell failure by the sign.
constexpr tresult kNoInterface = -1;
constexpr tresult kResultOk = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;
#endif
// An answer of yes and an answer of success are the same number; either name may be used in a
// comparison.
constexpr tresult kResultTrue = kResultOk;

// --- Identifiers -----------------------------------------------------------------------
/// Sixteen bytes. An identifier is written as four 32-bit words; Windows
/// stores them in the COM GUID layout (first word little-endian, second
/// word as two little-endian halves, the rest big-endian), every other
/// system all big-endian.
struct Uid {
    // Raw bytes without a terminator. Uid has to stay an aggregate, because fromWords fills this
    // array with a braced list.
    char bytes[16];

    // Builds the byte order at compile time. The words 0x7A4D811C, 0x52114A1F begin 1C 81 4D 7A 11
    // 52 1F 4A on Windows and 7A 4D 81 1C 52 11 4A 1F elsewhere; the last two words give the same
    // bytes on both. Write identifiers as words through this function, since a literal byte list
    // would match on one kind of system and fail on the other.
    static constexpr Uid fromWords(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
#if TOLVANE_OS_WINDOWS
        // The second word is taken as two 16-bit halves, high half first, with the low byte of
        // each half leading: shifts 16, 24, then 0, 8.
        return Uid{{byte(w1, 0), byte(w1, 8), byte(w1, 16), byte(w1, 24), byte(w2, 16), byte(w2, 24), byte(w2, 0),
                    byte(w2, 8), byte(w3, 24), byte(w3, 16), byte(w3, 8), byte(w3, 0), byte(w4, 24), byte(w4, 16),
                    byte(w4, 8), byte(w4, 0)}};
#else
        return Uid{{byte(w1, 24), byte(w1, 16), byte(w1, 8), byte(w1, 0), byte(w2, 24), byte(w2, 16), byte(w2, 8),
                    byte(w2, 0), byte(w3, 24), byte(w3, 16), byte(w3, 8), byte(w3, 0), byte(w4, 24), byte(w4, 16),
                    byte(w4, 8), byte(w4, 0)}};
#endif
    }
    // Compares exactly sixteen bytes, because an identifier may contain zero bytes and a string
    // comparison would stop at the first one. A null pointer matches nothing; any other pointer
    // must have sixteen readable bytes behind it.
    bool is(const void* other) const { return other && std::memcmp(bytes, other, 16) == 0; }

private:
    // Masks before casting, so byte(0x7A4D811C, 8) keeps just 0x81. The explicit cast is also what
    // lets the result stand in a braced list of char, where a narrowing conversion is an error.
    static constexpr char byte(uint32_t w, int shift) { return static_cast<char>((w >> shift) & 0xFF); }
};

// --- The base object ------------------------------------------------------------------
class FUnknown {
public:
    // The iid is sixteen raw bytes despite its type, const char*. By the COM rules a successful
    // call hands out a counted reference, which the receiver gives back with release.
    virtual tresult TOLVANE_VST3_CALL queryInterface(const char* iid, void** object) = 0;
    virtual uint32_t TOLVANE_VST3_CALL addRef() = 0;
    // Gives up one reference; the object may be gone when the call returns, so the pointer must
    // not be used afterwards by a caller that held no other reference.
    virtual uint32_t TOLVANE_VST3_CALL release() = 0;
    // Each interface below declares its own iid, which hides the one it inherits. An interface
    // added without one would still compile and silently ask for its base.
    static constexpr Uid iid = Uid::fromWords(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

protected:
    // Protected and not virtual: a virtual destructor would add entries to the method table and
    // move the methods of the derived interfaces. It also stops anyone from deleting through an
    // interface pointer, so release is the way an object ends.
    ~FUnknown() = default;
};

// The life cycle shared by components and controllers. initialize comes before other use and
// terminate after it, and these two take the table places right after the three of FUnknown.
class IPluginBase : public FUnknown {
public:
    virtual tresult TOLVANE_VST3_CALL initialize(FUnknown* context) = 0;
    virtual tresult TOLVANE_VST3_CALL terminate() = 0;
    static constexpr Uid iid = Uid::fromWords(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
};

// The stream through which state is saved and restored; the host supplies it. Lengths are signed
// 32-bit and a call may move fewer bytes than asked, so users loop on the count reported back.
class IBStream : public FUnknown {
public:
    // The values run 0, 1, 2: from the start, from the current position, from the end.
    enum SeekMode : int32_t { kSeekSet = 0, kSeekCur, kSeekEnd };
    virtual tresult TOLVANE_VST3_CALL read(void* buffer, int32_t bytes, int32_t* bytesRead) = 0;
    // The buffer isn't const although a write just reads it, so a caller with constant data needs
    // a const_cast, as writeState in the adapter does.
    virtual tresult TOLVANE_VST3_CALL write(void* buffer, int32_t bytes, int32_t* bytesWritten) = 0;
    virtual tresult TOLVANE_VST3_CALL seek(int64_t position, int32_t mode, int64_t* result) = 0;
    virtual tresult TOLVANE_VST3_CALL tell(int64_t* position) = 0;
    static constexpr Uid iid = Uid::fromWords(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
};

// --- The factory ------------------------------------------------------------------------
struct PFactoryInfo {
    enum : int32_t { kClassesDiscardable = 1, kUnicode = 1 << 4 };
    // Fixed-size text including its terminator. The fields add up to 64 + 256 + 128 + 4 = 452
    // bytes with no padding, which is the size asserted at the end.
    char vendor[64];
    char url[256];
    char email[128];
    int32_t flags;
};

struct PClassInfo {
    // The largest int32_t, used as the cardinality of a class that may be created any number of
    // times.
    enum : int32_t { kManyInstances = 0x7FFFFFFF };
    // Sixteen raw bytes, not a string; it is the value a host later passes to createInstance.
    char cid[16];
    int32_t cardinality;
    char category[32];
    char name[64];
};

/// The second class info, whose names are in 8-bit characters (PClassInfo2)
/// or in UTF-16 (PClassInfoW); the id, category and subcategories are 8-bit in both.
template <class Char>
struct ClassInfo2Of {
    char cid[16];
    int32_t cardinality;
    char category[32];
    // The character type scales this field and the three after subCategories. In UTF-16 the name
    // takes 128 bytes, so classFlags sits at 16 + 4 + 32 + 128 = 180, and the whole is 696 bytes
    // instead of 440.
    Char name[64];
    uint32_t classFlags;
    char subCategories[128];
    Char vendor[64];
    Char version[64];
    Char sdkVersion[64];
};
using PClassInfo2 = ClassInfo2Of<char>;
using PClassInfoW = ClassInfo2Of<char16>;

// The first object a host gets from a plug-in module. Class indices run from 0 to countClasses() -
// 1, and getClassInfo provides the id that createInstance needs.
class IPluginFactory : public FUnknown {
public:
    virtual tresult TOLVANE_VST3_CALL getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32_t TOLVANE_VST3_CALL countClasses() = 0;
    virtual tresult TOLVANE_VST3_CALL getClassInfo(int32_t index, PClassInfo* info) = 0;
    // Both ids are typed as strings but hold sixteen raw bytes, possibly with zeros among them, so
    // they must not be measured or compared with string functions.
    virtual tresult TOLVANE_VST3_CALL createInstance(FIDString cid, FIDString iid, void** object) = 0;
    static constexpr Uid iid = Uid::fromWords(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
};

// Extends the first factory by one method at the end of the table, so a pointer to it also works
// as an IPluginFactory. The next version extends this one in the same way.
class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult TOLVANE_VST3_CALL getClassInfo2(int32_t index, PClassInfo2* info) = 0;
    static constexpr Uid iid = Uid::fromWords(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult TOLVANE_VST3_CALL getClassInfoUnicode(int32_t index, PClassInfoW* info) = 0;
    virtual tresult TOLVANE_VST3_CALL setHostContext(FUnknown* context) = 0;
    static constexpr Uid iid = Uid::fromWords(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
};

/// The category of a processor class, and of a controller class.
constexpr const char* kAudioEffectClass = "Audio Module Class";
// Hosts match categories by their text, so the spelling and the spaces are part of the interface.
constexpr const char* kComponentControllerClass = "Component Controller Class";

// --- Component and buses ------------------------------------------------------------------
enum MediaTypes : int32_t { kAudio = 0, kEvent = 1 };
enum BusDirections : int32_t { kInput = 0, kOutput = 1 };
enum BusTypes : int32_t { kMain = 0, kAux = 1 };
// One bit stands for one speaker; 0x3 has bits 0 and 1 set and so means two channels.
constexpr SpeakerArrangement kStereo = 0x3;  ///< left and right

// Describes one bus. Its size is 12 bytes of integers, 256 of name and 8 more, 276 in all; the
// name holds 128 UTF-16 units with the terminator.
struct BusInfo {
    enum : uint32_t { kDefaultActive = 1 };
    MediaType mediaType;
    BusDirection direction;
    int32_t channelCount;
    String128 name;
    int32_t busType;
    uint32_t flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32_t busIndex;
    int32_t channel;
};

// The processing half of a plug-in: buses, activation and saved state. Audio itself goes through
// IAudioProcessor, which is a separate base and is reached by queryInterface.
class IComponent : public IPluginBase {
public:
    // Writes sixteen raw bytes to classId, so the caller has to provide at least that much room.
    virtual tresult TOLVANE_VST3_CALL getControllerClassId(char* classId) = 0;
    virtual tresult TOLVANE_VST3_CALL setIoMode(int32_t mode) = 0;
    virtual int32_t TOLVANE_VST3_CALL getBusCount(MediaType type, BusDirection direction) = 0;
    virtual tresult TOLVANE_VST3_CALL getBusInfo(MediaType type, BusDirection direction, int32_t index,
                                                 BusInfo& bus) = 0;
    virtual tresult TOLVANE_VST3_CALL getRoutingInfo(RoutingInfo& in, RoutingInfo& out) = 0;
    virtual tresult TOLVANE_VST3_CALL activateBus(MediaType type, BusDirection direction, int32_t index,
                                                  TBool state) = 0;
    // Switches the component on and off. The sample rate and block size are agreed in
    // setupProcessing beforehand, as activation is where a plug-in prepares for them.
    virtual tresult TOLVANE_VST3_CALL setActive(TBool state) = 0;
    virtual tresult TOLVANE_VST3_CALL setState(IBStream* state) = 0;
    virtual tresult TOLVANE_VST3_CALL getState(IBStream* state) = 0;
    static constexpr Uid iid = Uid::fromWords(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
};

// --- Processing ------------------------------------------------------------------------------
enum SampleSizes : int32_t { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32_t { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

// Three integers fill 12 bytes and four of padding bring sampleRate to offset 16, for 24 bytes in
// all.
struct ProcessSetup {
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t maxSamplesPerBlock;
    double sampleRate;
};

struct AudioBusBuffers {
    int32_t numChannels;
    // One bit per channel, channel 0 in bit 0: a set bit says that the channel holds nothing but
    // silence. With two silent channels the value is 3.
    uint64_t silenceFlags;
    // Both members share storage; symbolicSampleSize of the block says which one applies. Reading
    // the other one would take float samples for doubles or the reverse.
    union {
        float** channelBuffers32;
        double** channelBuffers64;
    };
};

// The changes of one parameter within one block, as points in time order. Offsets count frames
// from the start of the block and values are normalised to 0..1.
class IParamValueQueue : public FUnknown {
public:
    virtual ParamID TOLVANE_VST3_CALL getParameterId() = 0;
    virtual int32_t TOLVANE_VST3_CALL getPointCount() = 0;
    virtual tresult TOLVANE_VST3_CALL getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) = 0;
    virtual tresult TOLVANE_VST3_CALL addPoint(int32_t sampleOffset, ParamValue value, int32_t& index) = 0;
    static constexpr Uid iid = Uid::fromWords(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
};

// The set of queues for a block, one per changed parameter. The queue index is a position in this
// set and has nothing to do with the parameter's id.
class IParameterChanges : public FUnknown {
public:
    virtual int32_t TOLVANE_VST3_CALL getParameterCount() = 0;
    virtual IParamValueQueue* TOLVANE_VST3_CALL getParameterData(int32_t index) = 0;
    // Returns the queue to add points to and reports its position through index; a caller checks
    // for null before it uses the queue.
    virtual IParamValueQueue* TOLVANE_VST3_CALL addParameterData(const ParamID& id, int32_t& index) = 0;
    static constexpr Uid iid = Uid::fromWords(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
};

struct NoteOnEvent {
    int16_t channel;
    int16_t pitch;
    // In cents, where a tuning expression works in semitones; the adapter divides by 100 between
    // the two.
    float tuning;
    float velocity;  ///< 0..1
    int32_t length;
    // -1 when the host gives the note no id. Such a note is known by its key and channel, and note
    // expressions can't name it.
    int32_t noteId;
};

// The members aren't in the order of NoteOnEvent: the velocity comes before the id and the tuning
// comes last. The two can't be read through one another, even though they share a union.
struct NoteOffEvent {
    int16_t channel;
    int16_t pitch;
    float velocity;
    int32_t noteId;
    float tuning;
};

// Holds a pointer to the bytes, so a copy of the event still refers to the sender's memory.
struct DataEvent {
    uint32_t size;
    uint32_t type;
    const uint8_t* bytes;
};

struct PolyPressureEvent {
    int16_t channel;
    int16_t pitch;
    float pressure;
    int32_t noteId;
};

// --- Note expressions -------------------------------------------------------------------------
using NoteExpressionTypeID = uint32_t;
using NoteExpressionValue = double;

/// The predefined types (a few of them) and the range a plug-in's own types take.
enum NoteExpressionTypeIDs : uint32_t {
    kVolumeTypeID = 0,
    kPanTypeID = 1,
    /// Normalised 0..1 is -120..+120 semitones: plain = 240 * (normalised - 0.5).
    kTuningTypeID = 2,
    kVibratoTypeID = 3,
    kExpressionTypeID = 4,
    kBrightnessTypeID = 5,
    // Types a plug-in defines for itself take ids from here up to kCustomEnd, which keeps them
    // apart from the predefined ones.
    kCustomStart = 100000,
    kCustomEnd = 200000,
    // Marks the absence of an expression, for instance for a gesture that plays nothing.
    kInvalidTypeID = 0xFFFFFFFFu,
};

// The minimum, maximum and default are normalised, like the values in the events, and not in the
// units shown to the user.
struct NoteExpressionValueDescription {
    NoteExpressionValue defaultValue;  ///< normalised
    NoteExpressionValue minimum;
    NoteExpressionValue maximum;
    int32_t stepCount;  ///< 0: continuous
};

struct NoteExpressionTypeInfo {
    // Bits that can be combined. Without kAssociatedParameterIDValid the field
    // associatedParameterId carries no meaning, whatever number it holds.
    enum Flags : int32_t {
        kIsBipolar = 1 << 0,
        kIsOneShot = 1 << 1,
        kIsAbsolute = 1 << 2,
        kAssociatedParameterIDValid = 1 << 3,
    };
    NoteExpressionTypeID typeId;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Together with typeId and the three texts this ends at byte 776, a multiple of 8, so
    // valueDesc follows without padding.
    int32_t unitId;  ///< -1: no unit
    NoteExpressionValueDescription valueDesc;
    ParamID associatedParameterId;
    int32_t flags;
};

/// On the edit controller: the expressions each channel of an event bus takes.
class INoteExpressionController : public FUnknown {
public:
    virtual int32_t TOLVANE_VST3_CALL getNoteExpressionCount(int32_t busIndex, int16_t channel) = 0;
    virtual tresult TOLVANE_VST3_CALL getNoteExpressionInfo(int32_t busIndex, int16_t channel, int32_t index,
                                                            NoteExpressionTypeInfo& info) = 0;
    // The text conversions form a pair: this one writes into the caller's 128 units, and the next
    // one reads the user's typing back to a normalised value.
    virtual tresult TOLVANE_VST3_CALL getNoteExpressionStringByValue(int32_t busIndex, int16_t channel,
                                                                     NoteExpressionTypeID id,
                                                                     NoteExpressionValue normalized,
                                                                     String128 text) = 0;
    virtual tresult TOLVANE_VST3_CALL getNoteExpressionValueByString(int32_t busIndex, int16_t channel,
                                                                     NoteExpressionTypeID id, const char16* text,
                                                                     NoteExpressionValue& normalized) = 0;
    static constexpr Uid iid = Uid::fromWords(0xB7F8F859, 0x41234872, 0x91169581, 0x4F3721A3);
};

/// The gestures of a controller that plays each note on its own (MPE's
/// sideways movement, movement along the key, and pressure).
enum PhysicalUITypeIDs : uint32_t {
    kPUIXMovement = 0,
    kPUIYMovement = 1,
    kPUIPressure = 2,
    kInvalidPUITypeID = 0xFFFFFFFFu,
};

struct PhysicalUIMap {
    uint32_t physicalUITypeID;
    NoteExpressionTypeID noteExpressionTypeID;
};

// The array belongs to the caller and count gives its length. The plug-in writes into the entries
// but neither resizes nor keeps the array.
struct PhysicalUIMapList {
    uint32_t count;
    PhysicalUIMap* map;
};

/// On the edit controller: which expression each gesture plays; the host
/// fills in the gestures, the plug-in the expressions.
class INoteExpressionPhysicalUIMapping : public FUnknown {
public:
    virtual tresult TOLVANE_VST3_CALL getPhysicalUIMapping(int32_t busIndex, int16_t channel,
                                                           PhysicalUIMapList& list) = 0;
    static constexpr Uid iid = Uid::fromWords(0xB03078FF, 0x94D24AC8, 0x90CCD303, 0xD4133324);
};

/// The largest member of the event union (a note expression's text): it
/// sets the union's size.
struct TextEventSpace {
    // With 8-byte pointers this takes 24 bytes, after padding before the pointer, against 20 for a
    // note on. With 4-byte pointers it takes 16, and the note on determines the size.
    uint32_t typeId;
    int32_t noteId;
    uint32_t textLength;
    const char16* text;
};

// 32-bit Windows packs the note expression events to 4 bytes: the union
// then aligns to 4 there, and starts at byte 20 of an event.
#if TOLVANE_OS_WINDOWS_X86
#pragma pack(push, 4)
#endif
// Sixteen bytes under either packing. What the packing changes is the alignment, which the double
// would otherwise raise to 8 and so push the whole union from byte 20 to byte 24.
struct NoteExpressionValueEvent {
    NoteExpressionTypeID typeId;
    int32_t noteId;  ///< the note on's id
    NoteExpressionValue value;  ///< normalised 0..1
};
#if TOLVANE_OS_WINDOWS_X86
#pragma pack(pop)
#endif

// The header before the union is 4 + 4 + 8 + 2 + 2 = 20 bytes. With 8-byte alignment the union
// starts at 24 and the event takes 48 bytes on 64-bit systems; on 32-bit Windows it starts at 20
// and the event takes 40.
struct Event {
    enum Types : uint16_t {
        kNoteOnEvent = 0,
        kNoteOffEvent = 1,
        kDataEvent = 2,
        kPolyPressureEvent = 3,
        kNoteExpressionValueEvent = 4,
    };
    enum Flags : uint16_t { kIsLive = 1 };
    int32_t busIndex;
    // Frames from the start of the block, the same scale as the offsets of parameter points, which
    // is what allows the two to be merged.
    int32_t sampleOffset;
    double ppqPosition;
    uint16_t flags;
    // Selects the valid member of the union; it has to be tested before any member is read.
    uint16_t type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        TextEventSpace textSpace;
        NoteExpressionValueEvent noteExpressionValue;
    };
};

// The events of one block. getEvent fills a structure of the caller's, and may fail for a single
// index, so its result is checked before the event is used.
class IEventList : public FUnknown {
public:
    virtual int32_t TOLVANE_VST3_CALL getEventCount() = 0;
    virtual tresult TOLVANE_VST3_CALL getEvent(int32_t index, Event& event) = 0;
    virtual tresult TOLVANE_VST3_CALL addEvent(Event& event) = 0;
    static constexpr Uid iid = Uid::fromWords(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
};

// Transport and time for one block. Several fields count just when their bit in state is set, so
// tempo for instance is read after testing kTempoValid. After the last member four bytes of
// padding bring the size to 112.
struct ProcessContext {
    enum States : uint32_t {
        // The positions have gaps and are fixed by the interface; they must not be renumbered into
        // a sequence.
        kPlaying = 1 << 1,
        kSystemTimeValid = 1 << 8,
        kProjectTimeMusicValid = 1 << 9,
        kTempoValid = 1 << 10,
        kBarPositionValid = 1 << 11,
        kTimeSigValid = 1 << 13,
        kContTimeValid = 1 << 17,
    };
    uint32_t state;
    double sampleRate;
    int64_t projectTimeSamples;
    int64_t systemTime;
    int64_t continuousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    uint8_t chordKeyNote;
    uint8_t chordRootNote;
    int16_t chordMask;
    int32_t smpteOffsetSubframes;
    uint32_t framesPerSecond;
    uint32_t frameRateFlags;
    int32_t samplesToNextClock;
};

// What process receives. The pointers are the host's and belong to the current call, and the
// optional ones may be null, so a user tests them each time.
struct ProcessData {
    int32_t processMode;
    int32_t symbolicSampleSize;
    // May be 0: a host can send a block without audio just to deliver parameter changes, and those
    // still have to be taken.
    int32_t numSamples;
    int32_t numInputs;
    int32_t numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

// The audio side of a component. The usual order is bus arrangement and setupProcessing while
// inactive, then setActive, setProcessing and repeated calls of process.
class IAudioProcessor : public FUnknown {
public:
    virtual tresult TOLVANE_VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32_t inputCount,
                                                         SpeakerArrangement* outputs, int32_t outputCount) = 0;
    virtual tresult TOLVANE_VST3_CALL getBusArrangement(BusDirection direction, int32_t index,
                                                        SpeakerArrangement& arrangement) = 0;
    virtual tresult TOLVANE_VST3_CALL canProcessSampleSize(int32_t symbolicSampleSize) = 0;
    virtual uint32_t TOLVANE_VST3_CALL getLatencySamples() = 0;
    virtual tresult TOLVANE_VST3_CALL setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult TOLVANE_VST3_CALL setProcessing(TBool state) = 0;
    virtual tresult TOLVANE_VST3_CALL process(ProcessData& data) = 0;
    virtual uint32_t TOLVANE_VST3_CALL getTailSamples() = 0;
    static constexpr Uid iid = Uid::fromWords(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
};
// A tail length that means the sound may go on without end; a finite tail is given in frames.
constexpr uint32_t kInfiniteTail = 0xFFFFFFFFu;

// Lets a host compute just the parts of ProcessContext that are asked for. The bits differ from
// ProcessContext::States: tempo is bit 6 here and bit 10 there, so the two sets must not be mixed.
class IProcessContextRequirements : public FUnknown {
public:
    enum Flags : uint32_t {
        kNeedProjectTimeMusic = 1 << 2,
        kNeedTempo = 1 << 6,
        kNeedTimeSignature = 1 << 7,
        kNeedTransportState = 1 << 10,
    };
    virtual uint32_t TOLVANE_VST3_CALL getProcessContextRequirements() = 0;
    static constexpr Uid iid = Uid::fromWords(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
};

// --- The edit controller -------------------------------------------------------------------
struct ParameterInfo {
    enum Flags : int32_t {
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
    };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // The number of steps between values, one less than the number of values: 0 is continuous, 1 a
    // switch, 127 a controller with 128 values.
    int32_t stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32_t flags;
};

// Reasons joined with a bitwise or in one call of restartComponent; values and titles together
// give 4 + 16 = 20.
enum RestartFlags : int32_t {
    kParamValuesChanged = 1 << 2,
    kParamTitlesChanged = 1 << 4,
    kNoteExpressionChanged = 1 << 6,
};

// How the controller tells the host about edits made by the user. beginEdit and endEdit enclose
// the performEdit calls of one gesture, so the host can record it as a unit.
class IComponentHandler : public FUnknown {
public:
    virtual tresult TOLVANE_VST3_CALL beginEdit(ParamID id) = 0;
    virtual tresult TOLVANE_VST3_CALL performEdit(ParamID id, ParamValue normalized) = 0;
    virtual tresult TOLVANE_VST3_CALL endEdit(ParamID id) = 0;
    virtual tresult TOLVANE_VST3_CALL restartComponent(int32_t flags) = 0;
    static constexpr Uid iid = Uid::fromWords(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
};

class IPlugView;

// The parameter and editor half. Values cross it normalised to 0..1 and the two conversion methods
// give the plain scale. setComponentState receives the component's data, while setState and
// getState deal with the controller's own.
class IEditController : public IPluginBase {
public:
    virtual tresult TOLVANE_VST3_CALL setComponentState(IBStream* state) = 0;
    virtual tresult TOLVANE_VST3_CALL setState(IBStream* state) = 0;
    virtual tresult TOLVANE_VST3_CALL getState(IBStream* state) = 0;
    virtual int32_t TOLVANE_VST3_CALL getParameterCount() = 0;
    virtual tresult TOLVANE_VST3_CALL getParameterInfo(int32_t index, ParameterInfo& info) = 0;
    virtual tresult TOLVANE_VST3_CALL getParamStringByValue(ParamID id, ParamValue normalized, String128 text) = 0;
    virtual tresult TOLVANE_VST3_CALL getParamValueByString(ParamID id, char16* text, ParamValue& normalized) = 0;
    virtual ParamValue TOLVANE_VST3_CALL normalizedParamToPlain(ParamID id, ParamValue normalized) = 0;
    virtual ParamValue TOLVANE_VST3_CALL plainParamToNormalized(ParamID id, ParamValue plain) = 0;
    virtual ParamValue TOLVANE_VST3_CALL getParamNormalized(ParamID id) = 0;
    virtual tresult TOLVANE_VST3_CALL setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult TOLVANE_VST3_CALL setComponentHandler(IComponentHandler* handler) = 0;
    // Returns null for a view type that isn't offered; otherwise the caller takes over a reference
    // and ends it with release.
    virtual IPlugView* TOLVANE_VST3_CALL createView(FIDString name) = 0;
    static constexpr Uid iid = Uid::fromWords(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
};

/// Controller numbers beyond MIDI's 0..127.
enum ControllerNumbers : int16_t { kAfterTouch = 128, kPitchBend = 129, kControllerNumberCount = 130 };

// VST3 input carries no plain controller events: a host asks here which parameter stands for a
// MIDI controller and sends its movements as changes of that parameter.
class IMidiMapping : public FUnknown {
public:
    virtual tresult TOLVANE_VST3_CALL getMidiControllerAssignment(int32_t busIndex, int16_t channel,
                                                                  int16_t controller, ParamID& id) = 0;
    static constexpr Uid iid = Uid::fromWords(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
};

// --- Units and program lists ------------------------------------------------------------------
constexpr UnitID kRootUnitId = 0;
constexpr UnitID kNoParentUnitId = -1;
constexpr ProgramListID kNoProgramListId = -1;

// Units form a tree through parentUnitId, and a unit names its programs through programListId. The
// sizes 4 + 4 + 256 + 4 give the asserted 268 bytes.
struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32_t programCount;
};

// Describes the tree of units and the program lists. Units and lists are counted by index in the
// info calls but named by id in the others, so the two must not be interchanged.
class IUnitInfo : public FUnknown {
public:
    virtual int32_t TOLVANE_VST3_CALL getUnitCount() = 0;
    virtual tresult TOLVANE_VST3_CALL getUnitInfo(int32_t index, UnitInfo& info) = 0;
    virtual int32_t TOLVANE_VST3_CALL getProgramListCount() = 0;
    virtual tresult TOLVANE_VST3_CALL getProgramListInfo(int32_t index, ProgramListInfo& info) = 0;
    virtual tresult TOLVANE_VST3_CALL getProgramName(ProgramListID list, int32_t program, String128 name) = 0;
    virtual tresult TOLVANE_VST3_CALL getProgramInfo(ProgramListID list, int32_t program, const char* attribute,
                                                     String128 value) = 0;
    virtual tresult TOLVANE_VST3_CALL hasProgramPitchNames(ProgramListID list, int32_t program) = 0;
    virtual tresult TOLVANE_VST3_CALL getProgramPitchName(ProgramListID list, int32_t program, int16_t pitch,
                                                          String128 name) = 0;
    virtual UnitID TOLVANE_VST3_CALL getSelectedUnit() = 0;
    virtual tresult TOLVANE_VST3_CALL selectUnit(UnitID unit) = 0;
    virtual tresult TOLVANE_VST3_CALL getUnitByBus(MediaType type, BusDirection direction, int32_t bus,
                                                   int32_t channel, UnitID& unit) = 0;
    virtual tresult TOLVANE_VST3_CALL setUnitProgramData(int32_t listOrUnit, int32_t program, IBStream* data) = 0;
    static constexpr Uid iid = Uid::fromWords(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
};

class IUnitHandler : public FUnknown {
public:
    virtual tresult TOLVANE_VST3_CALL notifyUnitSelection(UnitID unit) = 0;
    virtual tresult TOLVANE_VST3_CALL notifyProgramListChange(ProgramListID list, int32_t program) = 0;
    static constexpr Uid iid = Uid::fromWords(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);
};

// --- The editor view ------------------------------------------------------------------------------
struct ViewRect {
    // The rectangle is stored as edges, so the width is right - left and the height bottom - top.
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Platform and view types are compared by content and not by address, since host and plug-in each
// have their own copy of the text.
constexpr const char* kPlatformTypeHWND = "HWND";
constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
constexpr const char* kEditorViewType = "editor";

class IPlugFrame;

// The plug-in's window inside one of the host's. attached gives the parent window and removed ends
// its use, so anything made in between has to be gone by the time removed returns.
class IPlugView : public FUnknown {
public:
    virtual tresult TOLVANE_VST3_CALL isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult TOLVANE_VST3_CALL attached(void* parent, FIDString type) = 0;
    virtual tresult TOLVANE_VST3_CALL removed() = 0;
    virtual tresult TOLVANE_VST3_CALL onWheel(float distance) = 0;
    virtual tresult TOLVANE_VST3_CALL onKeyDown(char16 key, int16_t keyCode, int16_t modifiers) = 0;
    virtual tresult TOLVANE_VST3_CALL onKeyUp(char16 key, int16_t keyCode, int16_t modifiers) = 0;
    virtual tresult TOLVANE_VST3_CALL getSize(ViewRect* size) = 0;
    virtual tresult TOLVANE_VST3_CALL onSize(ViewRect* size) = 0;
    virtual tresult TOLVANE_VST3_CALL onFocus(TBool state) = 0;
    virtual tresult TOLVANE_VST3_CALL setFrame(IPlugFrame* frame) = 0;
    virtual tresult TOLVANE_VST3_CALL canResize() = 0;
    // The plug-in may change the rectangle in place to the nearest size it accepts, so it is both
    // input and output.
    virtual tresult TOLVANE_VST3_CALL checkSizeConstraint(ViewRect* rect) = 0;
    static constexpr Uid iid = Uid::fromWords(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
};

// The host's side of the view. A plug-in that wants another size asks here instead of resizing
// itself, and the host answers with onSize.
class IPlugFrame : public FUnknown {
public:
    virtual tresult TOLVANE_VST3_CALL resizeView(IPlugView* view, ViewRect* size) = 0;
    static constexpr Uid iid = Uid::fromWords(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
};

class IPlugViewContentScaleSupport : public FUnknown {
public:
    virtual tresult TOLVANE_VST3_CALL setContentScaleFactor(float factor) = 0;
    static constexpr Uid iid = Uid::fromWords(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
};

// Linux: the host's run loop, which the frame offers, drives the editor's
// timers and the file descriptors it waits on.
class IEventHandler : public FUnknown {
public:
    virtual void TOLVANE_VST3_CALL onFDIsSet(int fd) = 0;
    static constexpr Uid iid = Uid::fromWords(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
};

class ITimerHandler : public FUnknown {
public:
    virtual void TOLVANE_VST3_CALL onTimer() = 0;
    static constexpr Uid iid = Uid::fromWords(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
};

// A registered handler is called until it is unregistered, so an object has to unregister before
// it is destroyed.
class IRunLoop : public FUnknown {
public:
    virtual tresult TOLVANE_VST3_CALL registerEventHandler(IEventHandler* handler, int fd) = 0;
    virtual tresult TOLVANE_VST3_CALL unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult TOLVANE_VST3_CALL registerTimer(ITimerHandler* handler, uint64_t milliseconds) = 0;
    virtual tresult TOLVANE_VST3_CALL unregisterTimer(ITimerHandler* handler) = 0;
    static constexpr Uid iid = Uid::fromWords(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
};

// --- The host -------------------------------------------------------------------------------------
class IHostApplication : public FUnknown {
public:
    virtual tresult TOLVANE_VST3_CALL getName(String128 name) = 0;
    // Ids are sixteen raw bytes here too, passed through non-const pointers although they are
    // inputs.
    virtual tresult TOLVANE_VST3_CALL createInstance(char* cid, char* iid, void** object) = 0;
    static constexpr Uid iid = Uid::fromWords(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
};

// --- Layout checks -------------------------------------------------------------------------------
static_assert(sizeof(PFactoryInfo) == 452, "factory info");
static_assert(sizeof(PClassInfo) == 116, "class info");
static_assert(sizeof(PClassInfo2) == 440, "class info 2");
// The offset is checked as well as the size, since two errors before and after classFlags could
// cancel out in the total.
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, classFlags) == 180, "class info unicode");
static_assert(sizeof(ViewRect) == 16, "view rect");
static_assert(sizeof(BusInfo) == 276, "bus info");
static_assert(sizeof(UnitInfo) == 268, "unit info");
static_assert(sizeof(ProgramListInfo) == 264, "program list info");
// Pins the event per pointer size, as the pointer inside the text event changes the union.
static_assert(sizeof(void*) == 8 ? sizeof(Event) == 48 : sizeof(Event) == 40, "event");
static_assert(offsetof(Event, noteOn) == (TOLVANE_OS_WINDOWS_X86 ? 20 : 24), "event union");
static_assert(sizeof(ParameterInfo) == 792, "parameter info");
static_assert(sizeof(NoteExpressionTypeInfo) == 816, "note expression type info");
static_assert(offsetof(NoteExpressionTypeInfo, valueDesc) == 776, "note expression value description");
static_assert(sizeof(ProcessSetup) == 24, "process setup");
// The same 24 bytes with either pointer size: a 4-byte pointer at offset 16 is followed by
// padding, because silenceFlags aligns the structure to 8.
static_assert(sizeof(AudioBusBuffers) == (sizeof(void*) == 8 ? 24 : 24), "audio bus buffers");
static_assert(sizeof(ProcessContext) == 112, "process context");

}  // namespace vst3
