/*
 * Embeds the component's editor in a parent window the host supplies and keeps it idled while
 * attached. Attaching opens the editor, claims it on the component and starts a timer; detaching
 * undoes this in reverse. Ticks and event source notices both end in the component's editor timer
 * call. The frame may be set before or after attaching, and a change of frame moves a running
 * timer to the new frame's run loop, or to the system timer if it has none.
 */
#include "vst3/Vst3View.h"

#include <cstring>

#include "vst3/Vst3PellinBase.h"
#include "vst3/Vst3Query.h"

const char* Vst3View::platformType() {
    return TOLVANE_OS_WINDOWS ? vst3::kPlatformTypeHWND : vst3::kPlatformTypeX11EmbedWindowID;
}

// This reference keeps the component, and so the editor it owns, alive until the destructor gives
// it back.
Vst3View::Vst3View(Vst3PellinBase& owner) : owner_(owner) { owner_.addRef(); }

Vst3View::~Vst3View() {
    // The order matters: detaching still needs the run loop to unregister from and the component
    // to reach the editor, so the frame is dropped second and the component last.
    detach();
    setFrame(nullptr);
    owner_.release();
}

vst3::tresult Vst3View::queryInterface(const char* iid, void** object) {
    using namespace vst3;
    // FUnknown is answered through IPlugView, so that one base gives the pointer for it although
    // four interfaces are inherited.
    return answerQuery<Offers<IPlugView, FUnknown>, Offers<IPlugViewContentScaleSupport>, Offers<ITimerHandler>,
                       Offers<IEventHandler>>(this, iid, object);
}

uint32_t Vst3View::addRef() { return static_cast<uint32_t>(references_.fetch_add(1) + 1); }

uint32_t Vst3View::release() {
    // fetch_sub returns the count before the decrement, so a previous value of 1 means this was
    // the last reference.
    const int32_t left = references_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return static_cast<uint32_t>(left < 0 ? 0 : left);
}

vst3::tresult Vst3View::isPlatformTypeSupported(vst3::FIDString type) {
    return type && std::strcmp(type, platformType()) == 0 ? vst3::kResultTrue : vst3::kResultFalse;
}

vst3::tresult Vst3View::attached(void* parent, vst3::FIDString type) {
    EmbeddedEditor* editor = owner_.editorWindow();
    // One editor per instance: a second view waits until the first is removed.
    if (!editor || !parent || attached_ || owner_.editorView() || isPlatformTypeSupported(type) != vst3::kResultTrue)
        return vst3::kResultFalse;
    uint32_t width = 0, height = 0;
    bool changed = false;
    // Nothing is claimed until the editor has opened, so a failure here leaves the view detached
    // and free to try again.
    if (!editor->openSized(parent, width, height, changed)) return vst3::kResultFalse;
    attached_ = true;
    owner_.editorOpened(this);
    startTimer();
    // Without a frame this does nothing; the host can still read the size through getSize.
    if (changed) requestResize(int32_t(width), int32_t(height));
    return vst3::kResultOk;
}

vst3::tresult Vst3View::removed() {
    if (!attached_) return vst3::kResultFalse;
    detach();
    return vst3::kResultOk;
}

void Vst3View::detach() {
    // Lets removed() and the destructor both come through here; the second call finds nothing to
    // do.
    if (!attached_) return;
    stopTimer();
    if (EmbeddedEditor* editor = owner_.editorWindow()) editor->close();
    owner_.editorOpened(nullptr);
    attached_ = false;
}

vst3::tresult Vst3View::getSize(vst3::ViewRect* size) {
    EmbeddedEditor* editor = owner_.editorWindow();
    if (!size || !editor) return vst3::kInvalidArgument;
    uint32_t width = 0, height = 0;
    editor->size(width, height);
    *size = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    return vst3::kResultOk;
}

vst3::tresult Vst3View::onSize(vst3::ViewRect* size) {
    vst3::ViewRect own{};
    if (!size || getSize(&own) != vst3::kResultOk) return vst3::kInvalidArgument;
    // The view's own rectangle starts at 0,0, so its right and bottom are its width and height. A
    // host rectangle from 10,20 to 810,620 matches an 800 by 600 editor.
    return size->right - size->left == own.right && size->bottom - size->top == own.bottom ? vst3::kResultOk
                                                                                          : vst3::kResultFalse;
}

vst3::tresult Vst3View::checkSizeConstraint(vst3::ViewRect* rect) {
    vst3::ViewRect own{};
    if (!rect || getSize(&own) != vst3::kResultOk) return vst3::kInvalidArgument;
    // Keeps the proposed origin and replaces only the extent, so whatever the host proposes comes
    // back at the editor's size.
    rect->right = rect->left + own.right;
    rect->bottom = rect->top + own.bottom;
    return vst3::kResultOk;
}

vst3::tresult Vst3View::setFrame(vst3::IPlugFrame* frame) {
    if (frame == frame_) return vst3::kResultOk;
    // Has to precede the swap: the timer and event handler must be unregistered from the run loop
    // they were registered with.
    stopTimer();
    if (runLoop_) runLoop_->release();
    runLoop_ = nullptr;
    if (frame) frame->addRef();
    if (frame_) frame_->release();
    frame_ = frame;
    if (frame_) {
        // A successful query hands over a reference, which the next change of frame releases.
        void* loop = nullptr;
        if (frame_->queryInterface(vst3::IRunLoop::iid.bytes, &loop) == vst3::kResultOk && loop)
            runLoop_ = static_cast<vst3::IRunLoop*>(loop);
    }
    // A view already attached would otherwise stay without ticks after the stop above.
    if (attached_) startTimer();
    return vst3::kResultOk;
}

vst3::tresult Vst3View::setContentScaleFactor(float factor) {
    // Written as a negated comparison so that NaN is refused too.
    if (!(factor > 0.0f) || factor > 16.0f) return vst3::kInvalidArgument;
    // The editor follows it (unless the user picked a zoom) and asks the
    // frame for its new size when open.
    EmbeddedEditor* editor = owner_.editorWindow();
    if (!editor || !editor->scale(factor)) return vst3::kResultFalse;
    // Stored only once the editor has accepted the factor, so contentScale() never reports a
    // refused one.
    scale_ = factor;
    return vst3::kResultOk;
}

void Vst3View::onTimer() {
    if (attached_) owner_.editorTimer();
}

void Vst3View::onFDIsSet(int) {
    if (attached_) owner_.editorTimer();
}

bool Vst3View::requestResize(int32_t width, int32_t height) {
    if (!frame_ || width <= 0 || height <= 0) return false;
    vst3::ViewRect size{0, 0, width, height};
    return frame_->resizeView(this, &size) == vst3::kResultOk;
}

void Vst3View::startTimer() {
    if (runLoop_) {
        runLoop_->registerTimer(this, kIdleMilliseconds);
        EmbeddedEditor* editor = owner_.editorWindow();
        const int fd = editor ? editor->eventSource() : -1;
        // Remembers whether the registration succeeded, so that stopTimer() unregisters only a
        // handler the loop took. An editor with no descriptor to watch is idled by the timer
        // alone.
        watching_ = fd >= 0 && runLoop_->registerEventHandler(this, fd) == vst3::kResultOk;
        return;
    }
    // The lambda captures nothing, so it converts to the plain function pointer the timer takes;
    // the view travels as the context.
    systemTimer_.start(kIdleMilliseconds, [](void* view) { static_cast<Vst3View*>(view)->onTimer(); }, this);
}

void Vst3View::stopTimer() {
    if (runLoop_) runLoop_->unregisterTimer(this);
    if (runLoop_ && watching_) runLoop_->unregisterEventHandler(this);
    watching_ = false;
    systemTimer_.stop();
}
