// A control that plays a silent AVI clip in a loop, as the animation
// control of the common controls does: the frames drawn one after another
// at the clip's frame rate, centred in the control.
#pragma once

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

#include "qtui/avi_clip.h"

namespace orvo::qtui {

class AviAnimation : public QWidget {
    Q_OBJECT

public:
    explicit AviAnimation(QWidget* parent = nullptr);

    // Closes the current clip and reads PATH (parseAviClip). Shows its
    // first frame and, with automatic play on, starts playing. False when
    // the file is missing, unreadable or not such a clip: the control then
    // stays empty.
    bool open(const QString& path);
    // Stops and empties the control.
    void close();

    // Plays from the current frame in a loop until stopped; nothing
    // without a clip.
    void play();
    void stop();
    // Automatic play: a clip starts playing as it is opened; switching it
    // off stops the clip.
    void setAutoPlay(bool on);
    bool autoPlay() const { return autoPlay_; }

    bool isOpen() const { return clip_.has_value(); }
    bool isPlaying() const { return timer_.isActive(); }
    int frameCount() const;
    int currentFrame() const { return current_; }
    // Milliseconds between frames; 0 without a clip.
    int frameInterval() const;
    QSize frameSize() const;
    // The frame on show; a null image without a clip.
    const QImage& frame() const { return canvas_; }
    // Shows frame INDEX (stopping play), decoding from the first frame
    // when it lies before the current one. Out of range: nothing.
    void seek(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void advance();
    void restart();

    std::optional<AviClip> clip_;
    QImage canvas_;
    int current_ = -1;
    bool autoPlay_ = false;
    QTimer timer_;
};

}  // namespace orvo::qtui
