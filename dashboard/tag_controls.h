// The control touch rule of the dashboard screens. Elements of one screen that share a tag
// form one control; each is a label, an image or inert, and takes touches or not. A touch that
// begins on an element that takes touches highlights the whole control (labels in the pressed
// colour, images at half opacity) and captures the touch; leaving the element's own bounds
// returns the control to rest for good; ending inside them (edges count) runs the actions that
// the screen bound to the tag, once per label and image of the control, in drawing order.
//
//   auto controls = dashboard::TagControls::make(delegate, group, {.end = conf.TITLE_OCOLOR});
//   controls->add(label, dashboard::TagControls::Kind::label, true);
//   controls->onLabel(1000, [&] { open(1000); });
#pragma once

#include "dashboard/delegate.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace dashboard {

class TagControls : public std::enable_shared_from_this<TagControls> {
public:
    enum class Kind { label, image, inert };
    struct Colors {
        platform::Color rest{204, 204, 204, 255};   // TITLE_COLOR
        platform::Color pressed{244, 126, 32, 255}; // TITLE_OCOLOR
        platform::Color end{204, 204, 204, 255};    // what a label takes when its action runs
    };

    // The elements live in screen; the listeners keep this object while they live.
    static std::shared_ptr<TagControls>
    make(Delegate& delegate, const std::shared_ptr<platform::Group>& screen, Colors colors);

    // An element of the screen's group (it keeps its tag); one that takes touches gets a
    // listener that consumes every touch event reaching it.
    void add(const std::shared_ptr<platform::DisplayObject>& element, Kind kind, bool takesTouches);
    // The action a label (or an image) with the tag runs when a touch ends inside.
    void onLabel(int tag, std::function<void()> action);
    void onImage(int tag, std::function<void()> action);

    // The element that a touch began on and that has not ended yet.
    const platform::DisplayObject* active() const { return _active; }

private:
    TagControls(Delegate& delegate, const std::shared_ptr<platform::Group>& screen, Colors colors);
    bool onTouch(platform::DisplayObject& element, const platform::TouchEvent& e);
    // The screen's elements with the tag, in drawing order, with their kinds.
    std::vector<std::pair<std::shared_ptr<platform::DisplayObject>, Kind>> withTag(int tag) const;
    void look(int tag, bool pressed);

    Delegate& _delegate;
    std::weak_ptr<platform::Group> _screen;
    Colors _colors;
    std::map<const platform::DisplayObject*, Kind> _kinds;
    std::map<int, std::function<void()>> _labelActions, _imageActions;
    const platform::DisplayObject* _active = nullptr;
};

} // namespace dashboard
