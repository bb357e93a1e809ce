/*
 * Pulls 16-bit samples from a callback, block by block, and encodes them as a mono WAV through
 * libsndfile. wavWriteMono16 hands writeWav to the safe writer, which supplies the open stream;
 * libsndfile reaches that stream only through the stream callbacks here. A Job carries the source
 * in and the first error number back out.
 */
#include "offline/wav_file.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdio>

#include "files/atomic_file.h"

namespace {

// With one channel a frame is one sample, so a full block is 4096 * 2 = 8192 bytes on the stack.
constexpr int kBlockFrames = 4096;

// libsndfile's virtual I/O over the safe writer's stream, so that the header,
// which it rewrites at the end, and the samples go through the same stream.
sf_count_t streamLength(void* user)
{
    std::FILE* f = static_cast<std::FILE*>(user);
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(f);
    // Asking for the length must not move the stream, or the next write would land at the end
    // instead of where libsndfile left off.
    std::fseek(f, here, SEEK_SET);
    return end;
}

sf_count_t streamSeek(sf_count_t offset, int whence, void* user)
{
    std::FILE* f = static_cast<std::FILE*>(user);
    if (std::fseek(f, static_cast<long>(offset), whence) != 0) return -1;
    return std::ftell(f);
}

sf_count_t streamRead(void* data, sf_count_t count, void* user)
{
    return static_cast<sf_count_t>(std::fread(data, 1, static_cast<std::size_t>(count), static_cast<std::FILE*>(user)));
}

sf_count_t streamWrite(const void* data, sf_count_t count, void* user)
{
    return static_cast<sf_count_t>(
        std::fwrite(data, 1, static_cast<std::size_t>(count), static_cast<std::FILE*>(user)));
}

sf_count_t streamTell(void* user) { return std::ftell(static_cast<std::FILE*>(user)); }

struct Job {
    int sampleRate;
    WavSampleSource source;
    void* user;
    int savedErrno;
};

int writeWav(std::FILE* file, void* user)
{
    Job* job = static_cast<Job*>(user);
    SF_VIRTUAL_IO io{streamLength, streamSeek, streamRead, streamWrite, streamTell};
    SF_INFO info{};
    info.samplerate = job->sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, file);
    if (!sf) return 0;

    bool ok = true;
    std::int16_t block[kBlockFrames];
    for (;;) {
        const int n = job->source(block, kBlockFrames, job->user);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        if (sf_writef_short(sf, block, n) != n) {
            // Kept at once, because closing below may change errno.
            job->savedErrno = errno;
            ok = false;
            break;
        }
    }
    // Closing writes the final sizes into the header.
    if (sf_close(sf) != 0) ok = false;
    if (!ok && job->savedErrno == 0) job->savedErrno = errno;
    // The stream's error flag is sticky, so a failed write that libsndfile did not report still
    // makes the result 0.
    return ok && !std::ferror(file) ? 1 : 0;
}

}  // namespace

int wavWriteMono16(const char* path, int sampleRate, WavSampleSource source, void* user)
{
    if (!path || !source || sampleRate <= 0) return 0;
    Job job{sampleRate, source, user, 0};
    errno = 0;
    if (configWriteFileAtomicallyWith(path, writeWav, &job)) return 1;
    // The safe writer may have changed errno since writeWav returned; with nothing saved, its own
    // errno stands.
    if (job.savedErrno != 0) errno = job.savedErrno;
    return 0;
}
