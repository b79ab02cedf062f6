/*
 * Answers small questions about the screen and stored files, and passes Base64 work on to the
 * client's encoders. The stage and the files are given as pointers to the constructor and may be
 * null; the answers that need them are then false.
 */
#include "provider/cloud_helper.h"

#include "client/encoders.h"

namespace provider {

halvaneCloudHelper::halvaneCloudHelper(const platform::Stage* stage, const platform::Files* files)
    : _stage(stage), _files(files) {}

bool halvaneCloudHelper::isOrientationLandscape() const {
    // Strict on both sides: a square stage is neither landscape nor portrait.
    return _stage && _stage->contentWidth() > _stage->contentHeight();
}

bool halvaneCloudHelper::isOrientationPortrait() const {
    return _stage && _stage->contentWidth() < _stage->contentHeight();
}

bool halvaneCloudHelper::isIphone5() const {
    if (!_stage) return false;
    // Counts pixels, not content units, and takes either orientation.
    const int w = _stage->pixelWidth(), h = _stage->pixelHeight();
    return (w == 640 && h == 1136) || (w == 1136 && h == 640);
}

bool halvaneCloudHelper::isPointInside(const platform::DisplayObject& target, double x,
                                       double y) const {
    return target.contentBounds().contains(x, y);
}

std::string halvaneCloudHelper::_b64enc(std::string_view text) {
    return client::base64Encode(text);
}

std::string halvaneCloudHelper::_b64dec(std::string_view text) {
    return client::base64Decode(text);
}

bool halvaneCloudHelper::_fileExists(std::string_view name, platform::FileDir directory) const {
    return _files && _files->exists(directory, name);
}

} // namespace provider
