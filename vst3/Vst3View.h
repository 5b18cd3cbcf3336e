#pragma once
// The editor's view: the product's editor embedded into the host's window
// (an X11 window id, or an HWND), idled on a timer, the host's run loop's on
// Linux (which also watches the editor's X connection), the system's on Windows. The view holds its component while it
// lives; the component's editor outlives every view.
#include <atomic>
#include <cstdint>

#include "vst3/Vst3Interfaces.h"
#include "vst3/Vst3Timer.h"

class Vst3PellinBase;

class Vst3View final : public vst3::IPlugView,
                       public vst3::IPlugViewContentScaleSupport,
                       public vst3::ITimerHandler,
                       public vst3::IEventHandler {
public:
    static constexpr uint32_t kIdleMilliseconds = 30;
    /// The window system the editor embeds into.
    static const char* platformType();

    explicit Vst3View(Vst3PellinBase& owner);

    vst3::tresult TOLVANE_VST3_CALL queryInterface(const char* iid, void** object) override;
    uint32_t TOLVANE_VST3_CALL addRef() override;
    uint32_t TOLVANE_VST3_CALL release() override;

    vst3::tresult TOLVANE_VST3_CALL isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult TOLVANE_VST3_CALL attached(void* parent, vst3::FIDString type) override;
    vst3::tresult TOLVANE_VST3_CALL removed() override;
    vst3::tresult TOLVANE_VST3_CALL onWheel(float) override { return vst3::kResultFalse; }
    vst3::tresult TOLVANE_VST3_CALL onKeyDown(vst3::char16, int16_t, int16_t) override { return vst3::kResultFalse; }
    vst3::tresult TOLVANE_VST3_CALL onKeyUp(vst3::char16, int16_t, int16_t) override { return vst3::kResultFalse; }
    vst3::tresult TOLVANE_VST3_CALL getSize(vst3::ViewRect* size) override;
    /// The size is the skin's: another one is refused, the same one taken.
    vst3::tresult TOLVANE_VST3_CALL onSize(vst3::ViewRect* size) override;
    vst3::tresult TOLVANE_VST3_CALL onFocus(vst3::TBool) override { return vst3::kResultOk; }
    vst3::tresult TOLVANE_VST3_CALL setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult TOLVANE_VST3_CALL canResize() override { return vst3::kResultFalse; }
    vst3::tresult TOLVANE_VST3_CALL checkSizeConstraint(vst3::ViewRect* rect) override;

    /// The host's scale, passed to the editor's zoom: it follows it unless
    /// the user picked a zoom, and asks the frame for its new size.
    vst3::tresult TOLVANE_VST3_CALL setContentScaleFactor(float factor) override;
    float contentScale() const { return scale_; }

    void TOLVANE_VST3_CALL onTimer() override;
    /// The editor's X connection has events: they are handled at once.
    void TOLVANE_VST3_CALL onFDIsSet(int fd) override;

    /// The editor asks for another size: the frame is asked to resize the view.
    bool requestResize(int32_t width, int32_t height);
    /// Closes the editor and stops the timer (removed, or the component going away).
    void detach();

private:
    ~Vst3View();
    void startTimer();
    void stopTimer();

    std::atomic<int32_t> references_{1};
    Vst3PellinBase& owner_;
    vst3::IPlugFrame* frame_ = nullptr;
    vst3::IRunLoop* runLoop_ = nullptr;
    bool attached_ = false;
    bool watching_ = false;  ///< the run loop watches the editor's event source
    float scale_ = 1.0f;
    SystemTimer systemTimer_;
};
