#include "display/playback_shots.h"

#include "display/played_record.h"

#include "display/sonar_image.h"
#include "document/sonar_settings.h"
#include "document/xyz_conversion.h"
#include "link/switch_command.h"

#include <QtGlobal>

#include <algorithm>

PlaybackShots::PlaybackShots(SonarSettings& settings, SwitchCommand& command, SonarImage& image,
                             const CSonarBitmap& colours, ProfilePointOutput* profileOutput)
    : settings_(settings), command_(command), image_(&image), profileOutput_(profileOutput),
      painter_(image, colours, profileOutput)
{
}

PlaybackShots::PlaybackShots(SonarSettings& settings, SwitchCommand& command, const CSonarBitmap& colours,
                             ProfilePointOutput* profileOutput)
    : settings_(settings), command_(command), image_(nullptr), profileOutput_(profileOutput),
      painter_(colours, profileOutput)
{
}

void PlaybackShots::setImage(SonarImage* image)
{
    image_ = image;
    painter_.setImage(image);
}

void PlaybackShots::clearImage()
{
    Q_ASSERT(image_);
    if (image_)
        image_->clear(std::uint32_t(settings_.bkColor));
}

void PlaybackShots::restoreRecord(const SonarDataRecord& record)
{
    if (restorePlayedRecord(record, settings_, command_, state_))
        clearImage();
    orientation_ = record.orientation;
    if (profileOutput_) {
        profileOutput_->setLabel(xyzLabel(record.date, record.time, record.milliseconds));
        profileOutput_->setDepth(record.orientation.depth);
    }
}

bool PlaybackShots::decodeHeader(const SonarDataRecord& record)
{
    const HeaderDecodeResult decoded = decodePlayedHeader(record, orientation_, settings_, command_, state_);
    if (decoded.rangeCodeChanged)
        clearImage();
    return decoded.accepted;
}

void PlaybackShots::paintShot(const SonarDataRecord& record, const std::array<std::uint8_t, 640>& echoLine)
{
    std::copy(echoLine.begin(), echoLine.end(), state_.workingLine.begin());
    state_.echoHistory.shift(state_.workingLine);
    painter_.paintShot(state_, settings_, command_);
    state_.previousHeadAngle = state_.headAngle;
    state_.previousRawProfileRange = state_.rawProfileRange;
    ++state_.shotCounter;
    if (paintedHook_)
        paintedHook_(record);
}

void PlaybackShots::endOfFile()
{
    if (endOfFileHook_)
        endOfFileHook_();
    clearImage();
    state_.clearHistory();
    state_.shotCounter = 0;
}
