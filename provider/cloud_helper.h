// The helper module `_cloudHelper`: the device tests the windows lay themselves out by, the
// provider's own Base64 pair and the existence test of a file. It keeps no state of its own;
// the cache file and the stored login secret are the provider's cache (provider_cache.h).
//
//   provider::halvaneCloudHelper helper(stage, files);
//   if (helper.isOrientationPortrait()) layOutPortrait();
#pragma once

#include "dashboard/delegate.h"

#include "platform/base/storage/files.h"
#include "platform/display/stage.h"

#include <string>
#include <string_view>

namespace provider {

class halvaneCloudHelper final : public dashboard::CloudHelper {
public:
    // Either may be null: no stage answers false to every device test, no files has no file.
    halvaneCloudHelper(const platform::Stage* stage, const platform::Files* files);

    bool isOrientationLandscape() const override;
    bool isOrientationPortrait() const override;
    bool isIphone5() const override;
    bool isPointInside(const platform::DisplayObject& target, double x, double y) const override;

    static std::string _b64enc(std::string_view text);
    // Never fails: characters outside the alphabet are skipped, leftover bits dropped.
    static std::string _b64dec(std::string_view text);

    // name opens for reading in directory (the temporary directory by default).
    bool _fileExists(std::string_view name,
                     platform::FileDir directory = platform::FileDir::Temporary) const;

private:
    const platform::Stage* _stage;
    const platform::Files* _files;
};

} // namespace provider
