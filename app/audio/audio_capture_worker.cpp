/*
 * Sets up the capture queue and the object whose thread resumes awaiters.
 */
#include "app/audio/audio_capture_worker.h"

namespace koravo {

AudioCaptureWorker::AudioCaptureWorker()
    : queue_("com.brenwick.koravovoice.capture"), context_(std::make_unique<QObject>()) {}

}  // namespace koravo
