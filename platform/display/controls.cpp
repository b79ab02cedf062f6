/*
 * Builds a push button out of child images and texts and turns touches into a pressed look and
 * callbacks. newButton() constructs the group, inserts it and then calls _build(), which creates
 * the elements and hooks up onTouch(). From a Began to the end of that touch, _tracking is set and
 * setPressed() follows whether the point is inside. _build() is meant to run once, as each run
 * adds new children.
 */
#include "platform/display/controls.h"

#include "platform/display/display_detail.h"

namespace platform {

Button::Button(std::shared_ptr<detail::StageLink> link, ButtonOptions options)
    : Group(std::move(link)), _options(std::move(options)) {}

void Button::_build() {
    tag = _options.tag;
    if (_options.sheet) {
        _default = newImage(_options.sheet, _options.defaultFrame);
        // Frames count from 1, so an overFrame of 0 means none was given and the default frame
        // serves for both looks.
        _over = newImage(_options.sheet,
                         _options.overFrame ? _options.overFrame : _options.defaultFrame);
    } else {
        _default = newImage(_options.defaultFile);
        _over = newImage(_options.overFile.empty() ? _options.defaultFile : _options.overFile);
    }
    for (auto* img : {_default.get(), _over.get()}) {
        if (_options.width || _options.height)
            img->setSize(_options.width.value_or(img->width()),
                         _options.height.value_or(img->height()));
        // newImage() places a file's picture by its top-left corner; this puts the centre back on
        // the group's origin.
        img->setPosition(0, 0);
        img->tag = _options.tag;
    }
    _over->setIsVisible(false);
    if (!_options.label.empty()) {
        if (_options.emboss) {
            // A light copy below and a dark one above give the pressed-in look.
            _embossLight = newText(_options.label, 0, 0, _options.font, _options.fontSize);
            _embossLight->setTextColor({255, 255, 255, 128});
            _embossLight->setPosition(0, 1);
            _embossDark = newText(_options.label, 0, 0, _options.font, _options.fontSize);
            _embossDark->setTextColor({0, 0, 0, 128});
            _embossDark->setPosition(0, -1);
        }
        _label = newText(_options.label, 0, 0, _options.font, _options.fontSize);
        _label->setTextColor(_options.labelColor);
        _label->setPosition(0, 0);
        _label->tag = _options.tag;
    }
    // This comes after the elements are made, because a group's anchor is fixed from the box it
    // has at this moment.
    setReferencePoint(ReferencePoint::Center);
    setTouchListener([this](const TouchEvent& e) { return onTouch(e); });
}

// A button built with an empty label has no text objects, so this does nothing for it.
void Button::setLabel(const std::string& text) {
    for (auto* t : {_label.get(), _embossLight.get(), _embossDark.get()})
        if (t) t->setText(text);
}

void Button::setPressed(bool pressed) {
    if (pressed == _pressed) return;
    _pressed = pressed;
    _default->setIsVisible(!pressed);
    _over->setIsVisible(pressed);
    if (_label) _label->setTextColor(pressed ? _options.labelOverColor : _options.labelColor);
}

bool Button::onTouch(const TouchEvent& e) {
    auto keep = shared_from_this(); // a callback may remove the button
    Stage* s = stage();
    if (e.phase == TouchPhase::Began) {
        if (s) s->setFocus(this, e.id);
        _tracking = true;
        setPressed(true);
        if (_options.onPress) _options.onPress(e);
        if (_options.onEvent) _options.onEvent(e);
        return true;
    }
    // Later phases count only after a Began on this button; others are left unhandled.
    if (!_tracking) return false;
    const bool inside = contentBounds().contains(e.x, e.y);
    if (e.phase == TouchPhase::Moved) {
        setPressed(inside);
        if (_options.onEvent) _options.onEvent(e);
        return true;
    }
    // Ended and Cancelled both arrive here, but only Ended inside the bounds calls onRelease. The
    // state and the focus are reset before the callbacks, so these find the button already
    // released.
    _tracking = false;
    setPressed(false);
    if (s) s->setFocus(nullptr, e.id);
    if (e.phase == TouchPhase::Ended && inside && _options.onRelease) _options.onRelease(e);
    if (_options.onEvent) _options.onEvent(e);
    return true;
}

std::shared_ptr<Button> newButton(Group& parent, ButtonOptions options) {
    auto b = std::make_shared<Button>(parent._stageLinkRef(), std::move(options));
    parent.insert(b);
    b->_build();
    return b;
}

} // namespace platform
