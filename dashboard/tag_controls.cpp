/*
 * Runs the touches of controls made of several elements with one tag. Elements and actions are
 * registered first; from then on the listeners feed each touch to one state machine, which
 * remembers the element the touch began on. The elements of a control are looked up again by tag
 * in the live screen at every change, so a screen that is gone simply yields none.
 */
#include "dashboard/tag_controls.h"

#include "platform/display/stage.h"

namespace dashboard {

std::shared_ptr<TagControls> TagControls::make(Delegate& delegate,
                                               const std::shared_ptr<platform::Group>& screen,
                                               Colors colors) {
    // The constructor is private, so std::make_shared cannot reach it. The object must be owned by
    // a shared_ptr before add is called, because add uses shared_from_this.
    return std::shared_ptr<TagControls>(new TagControls(delegate, screen, colors));
}

TagControls::TagControls(Delegate& delegate, const std::shared_ptr<platform::Group>& screen,
                         Colors colors)
    : _delegate(delegate), _screen(screen), _colors(colors) {}

// The kind is recorded even for an element that takes no touches, so that it still changes its
// look and runs its action when another element of its tag is touched.
void TagControls::add(const std::shared_ptr<platform::DisplayObject>& element, Kind kind,
                      bool takesTouches) {
    _kinds[element.get()] = kind;
    if (!takesTouches) return;
    // The element owns its listener, so the listener may hold this object but not the element.
    platform::DisplayObject* raw = element.get();
    element->setTouchListener([self = shared_from_this(), raw](const platform::TouchEvent& e) {
        return self->onTouch(*raw, e);
    });
}

void TagControls::onLabel(int tag, std::function<void()> action) {
    _labelActions[tag] = std::move(action);
}

void TagControls::onImage(int tag, std::function<void()> action) {
    _imageActions[tag] = std::move(action);
}

namespace detail {

// Walks the tree depth first, each parent before its children, which gives drawing order. The
// starting object itself is not tested, only what lies below it.
void collect(const platform::DisplayObject& o, int tag,
             std::vector<std::shared_ptr<platform::DisplayObject>>& out) {
    auto* g = dynamic_cast<const platform::Group*>(&o);
    if (!g) return;
    for (const auto& child : g->children()) {
        if (child->tag == tag) out.push_back(child);
        collect(*child, tag, out);
    }
}

} // namespace detail

std::vector<std::pair<std::shared_ptr<platform::DisplayObject>, TagControls::Kind>>
TagControls::withTag(int tag) const {
    std::vector<std::pair<std::shared_ptr<platform::DisplayObject>, Kind>> out;
    auto screen = _screen.lock();
    if (!screen) return out;
    std::vector<std::shared_ptr<platform::DisplayObject>> found;
    detail::collect(*screen, tag, found);
    for (auto& o : found) {
        auto it = _kinds.find(o.get());
        // An element that carries the tag but was never added counts as inert: it keeps its look
        // and runs nothing.
        out.emplace_back(std::move(o), it == _kinds.end() ? Kind::inert : it->second);
    }
    return out;
}

void TagControls::look(int tag, bool pressed) {
    for (const auto& [o, kind] : withTag(tag)) {
        if (kind == Kind::label) {
            if (auto* t = dynamic_cast<platform::Text*>(o.get()))
                t->setTextColor(pressed ? _colors.pressed : _colors.rest);
        } else if (kind == Kind::image) {
            o->setAlpha(pressed ? 0.5 : 1);
        }
    }
}

// Every path returns true, so the touch is consumed even when it does nothing here.
bool TagControls::onTouch(platform::DisplayObject& element, const platform::TouchEvent& e) {
    platform::Stage* stage = element.stage();
    const bool isActive = _active == &element;
    if (e.phase == platform::TouchPhase::Began) {
        _active = &element;
        if (stage) stage->setFocus(&element);
        look(element.tag, true);
        return true;
    }
    if (e.phase == platform::TouchPhase::Moved && isActive) {
        // Moving out only drops the highlight. The element stays active and keeps the focus, so a
        // touch that comes back and ends inside still runs the actions, without being highlighted
        // again.
        if (!_delegate.cloudHelper().isPointInside(element, e.x, e.y)) look(element.tag, false);
        return true;
    }
    if (stage) stage->setFocus(nullptr);
    if (!isActive) return true;
    // Cleared before any action runs, so an action already sees the touch as over.
    _active = nullptr;
    // Only an Ended phase can run actions; another phase that gets this far just puts the control
    // back to rest.
    const bool inside = e.phase == platform::TouchPhase::Ended &&
                        _delegate.cloudHelper().isPointInside(element, e.x, e.y);
    if (!inside) {
        look(element.tag, false);
        return true;
    }
    // An action may rebuild or remove the screen: keep what is visited alive meanwhile.
    auto self = shared_from_this();
    // The list is a snapshot that holds its elements. A control of two labels and one image runs
    // the label action twice and the image action once.
    for (const auto& [o, kind] : withTag(element.tag)) {
        if (kind == Kind::image) {
            o->setAlpha(1);
            auto it = _imageActions.find(o->tag);
            if (it != _imageActions.end() && it->second) {
                // Called through a copy, since the action may bind its own tag anew and so replace
                // the stored function while it runs.
                auto action = it->second;
                action();
            }
        } else if (kind == Kind::label) {
            if (auto* t = dynamic_cast<platform::Text*>(o.get())) t->setTextColor(_colors.end);
            auto it = _labelActions.find(o->tag);
            if (it != _labelActions.end() && it->second) {
                auto action = it->second;
                action();
            }
        }
    }
    return true;
}

} // namespace dashboard
