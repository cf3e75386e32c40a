#pragma once

// What a background progress bar offers the progress service, which drives every
// registered bar together.
class VXProgressBarProtocol {
public:
    virtual ~VXProgressBarProtocol() = default;

    virtual void startProgress() = 0;
    virtual void stopProgress() = 0;
    virtual double progress() const = 0;
    virtual void setProgress(double progress) = 0;
};
