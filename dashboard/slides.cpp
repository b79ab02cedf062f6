#include "dashboard/slides.h"

#include "platform/display/animation.h"
#include "platform/display/stage.h"

namespace dashboard {

namespace detail {

// direction 1: forward, -1: back.
void slide(Delegate& d, const std::shared_ptr<platform::Group>& incoming,
           const std::shared_ptr<platform::Group>& outgoing, int direction) {
    platform::Stage* stage = d.runtime().stage;
    if (!stage) return;
    const double w = stage->contentWidth(), ox = stage->screenOriginX();
    // The device screen spans ox to W - ox: just beyond its edge.
    const double beyond = w - ox;
    const std::int64_t time = d.conf().TRANSITION_TIME;
    platform::Transitions& transitions = stage->transitions();
    // A screen slides as one: its frames composite its picture instead of drawing it.
    if (incoming && incoming != outgoing) {
        incoming->setX(direction * beyond);
        transitions.to(incoming, {.time = time, .x = 0, .cachedPicture = true});
    }
    if (!outgoing || outgoing == incoming) return;
    // The removal belongs to the outgoing group's own slide: if the incoming screen is built
    // again meanwhile, its slide ends silently, and this one must still clear the screen.
    std::weak_ptr<platform::Group> leaving = outgoing;
    transitions.to(
        outgoing,
        {.time = time, .x = -direction * beyond, .cachedPicture = true, .onComplete = [leaving] {
             if (auto g = leaving.lock()) g->removeSelf();
         }});
}

} // namespace detail

void slideForward(Delegate& d, const std::shared_ptr<platform::Group>& incoming,
                  const std::shared_ptr<platform::Group>& outgoing) {
    detail::slide(d, incoming, outgoing, 1);
}

void slideBack(Delegate& d, const std::shared_ptr<platform::Group>& incoming,
               const std::shared_ptr<platform::Group>& outgoing) {
    detail::slide(d, incoming, outgoing, -1);
}

} // namespace dashboard
