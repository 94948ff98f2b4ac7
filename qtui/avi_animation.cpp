/*
 * A widget that holds a parsed clip and one canvas image. The timer calls advance at the clip's
 * frame interval, and each call decodes the next frame onto the canvas and repaints it centred. A
 * frame is drawn over whatever the frames before it left on the canvas, so frames must be decoded
 * in order from a black canvas, which restart provides.
 */
#include "qtui/avi_animation.h"

#include <QFile>
#include <QPainter>

namespace orvo::qtui {

AviAnimation::AviAnimation(QWidget* parent) : QWidget(parent) {
    connect(&timer_, &QTimer::timeout, this, &AviAnimation::advance);
}

bool AviAnimation::open(const QString& path) {
    close();
    QFile file(path);
    // The file's size is checked before readAll, so an oversized file is never read into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxClipBytes) return false;
    clip_ = parseAviClip(file.readAll());
    if (!clip_) return false;
    timer_.setInterval(frameIntervalMs(*clip_));
    restart();
    // Advancing from -1 puts frame 0 on screen even when play does not start.
    advance();
    if (autoPlay_) play();
    return true;
}

void AviAnimation::close() {
    stop();
    clip_.reset();
    canvas_ = QImage();
    current_ = -1;
    update();
}

void AviAnimation::play() {
    if (clip_) timer_.start();
}

void AviAnimation::stop() { timer_.stop(); }

void AviAnimation::setAutoPlay(bool on) {
    autoPlay_ = on;
    if (!on) stop();
}

int AviAnimation::frameCount() const { return clip_ ? static_cast<int>(clip_->frames.size()) : 0; }

int AviAnimation::frameInterval() const { return clip_ ? timer_.interval() : 0; }

QSize AviAnimation::frameSize() const { return clip_ ? QSize(clip_->width, clip_->height) : QSize(); }

void AviAnimation::seek(int index) {
    stop();
    if (!clip_ || index < 0 || index >= frameCount()) return;
    // Because each frame builds on the earlier ones, going back means decoding again from frame 0.
    if (index < current_) restart();
    while (current_ < index) advance();
}

// Back before the first frame, on a black canvas.
void AviAnimation::restart() {
    canvas_ = QImage(clip_->width, clip_->height, QImage::Format_RGB32);
    canvas_.fill(qRgb(0, 0, 0));
    current_ = -1;
}

// The next frame, or the first again after the last one.
void AviAnimation::advance() {
    if (!clip_) return;
    // After the last frame the canvas goes black and the index returns to -1, so the loop starts
    // again from frame 0.
    if (current_ + 1 >= frameCount()) restart();
    ++current_;
    decodeAviFrame(*clip_, current_, canvas_);
    update();
}

void AviAnimation::paintEvent(QPaintEvent*) {
    if (canvas_.isNull()) return;
    QPainter painter(this);
    // The offsets are negative when the control is smaller than the frame, so the frame is clipped
    // equally on both sides.
    painter.drawImage((width() - canvas_.width()) / 2, (height() - canvas_.height()) / 2, canvas_);
}

}  // namespace orvo::qtui
