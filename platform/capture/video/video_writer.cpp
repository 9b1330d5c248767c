#include "platform/capture/video/video_writer.h"

#include "platform/capture/common/staged_file.h"
#include "platform/machine/timeline.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <chrono>
#include <unistd.h>
#include <cstring>
#include <system_error>
#include <vector>

namespace platform {

namespace {

struct Profile {
    const char* extension;
    const char* muxer;
    const char* videoEncoder;
    const char* audioEncoder;
    AVPixelFormat pixels;
};

constexpr std::array<Profile, 3> kProfiles{{
    {".mp4", "mp4", "libx264", "aac", AV_PIX_FMT_YUV420P},
    {".webm", "webm", "libvpx-vp9", "libopus", AV_PIX_FMT_YUV420P},
    {".mkv", "matroska", "ffv1", "flac", AV_PIX_FMT_BGR0},
}};

// Fixed so that the bytes do not depend on the machine's processor count.
constexpr int kEncoderThreads = 16;

const Profile* profileFor(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const Profile& p : kProfiles)
        if (ext == p.extension) return &p;
    return nullptr;
}

std::string averror(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// BT.601 limited range, the colour space players assume for this size without a tag.
struct Yuv {
    uint8_t y, u, v;
};
Yuv toYuv(int r, int g, int b) {
    int y = (66 * r + 129 * g + 25 * b + 128) >> 8;
    int u = (-38 * r - 74 * g + 112 * b + 128) >> 8;
    int v = (112 * r - 94 * g - 18 * b + 128) >> 8;
    return {uint8_t(y + 16), uint8_t(u + 128), uint8_t(v + 128)};
}

}  // namespace

struct VideoWriter::State {
    VideoSettings settings;
    const Profile* profile = nullptr;
    StagedFile file;  // written under its temporary name, renamed when complete
    std::function<bool()> stopped;  // while finishing: true when the caller gives up
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    SwrContext* resampler = nullptr;
    SoundFormat resamplerInput{0, 0};
    AVAudioFifo* fifo = nullptr;
    bool headerWritten = false;
    bool fileOpen = false;
    int64_t framePts = 0;
    int64_t soundPts = 0;        // samples handed to the audio encoder
    int64_t soundQueued = 0;     // samples produced so far (encoded or in the FIFO)

    ~State() { release(); }

    void release() {
        if (resampler) swr_free(&resampler);
        if (fifo) av_audio_fifo_free(fifo);
        fifo = nullptr;
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            if (fileOpen) avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
        }
        fileOpen = false;
    }

    std::string openVideo();
    std::string openAudio();
    std::string drain(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
    std::string encodeSound(bool final);
    std::string queueSilence(int64_t samples);
};

// Scales pictures into frames of the video's size and pixel format, on the caller's thread, and
// knows the last picture so that a repeat is not converted again.
struct VideoWriter::Scaler {
    int outW = 0, outH = 0;
    AVPixelFormat pixels = AV_PIX_FMT_NONE;
    AVRational aspect{1, 1};
    std::vector<uint8_t> lastIndices;
    std::array<uint8_t, 768> lastPalette{};
    int lastWidth = 0, lastHeight = 0;
    std::vector<int> columnMap, rowMap;

    bool repeats(const uint8_t* indices, int width, int height, const uint8_t* palette) const {
        return width == lastWidth && height == lastHeight && std::memcmp(palette, lastPalette.data(), 768) == 0 &&
               std::equal(indices, indices + size_t(width) * size_t(height), lastIndices.begin());
    }
    // A new frame holding the picture, or null without memory for it.
    AVFrame* convert(const uint8_t* indices, int width, int height, const uint8_t* palette);
};

void VideoWriter::FrameFree::operator()(AVFrame* frame) const { av_frame_free(&frame); }

std::string VideoWriter::State::openVideo() {
    const AVCodec* codec = avcodec_find_encoder_by_name(profile->videoEncoder);
    if (!codec) return std::string("this FFmpeg has no ") + profile->videoEncoder + " encoder";
    video = avcodec_alloc_context3(codec);
    video->width = settings.width;
    video->height = settings.height;
    video->pix_fmt = profile->pixels;
    video->time_base = AVRational{1, int(settings.frameRate)};
    video->framerate = AVRational{int(settings.frameRate), 1};
    // Source pictures are 4:3 whatever their pixel count; the frame's pixels get the rest.
    av_reduce(&video->sample_aspect_ratio.num, &video->sample_aspect_ratio.den, 4LL * settings.height,
              3LL * settings.width, 1 << 16);
    video->thread_count = kEncoderThreads;
    video->flags |= AV_CODEC_FLAG_BITEXACT;
    if (profile->pixels == AV_PIX_FMT_YUV420P) {
        video->color_range = AVCOL_RANGE_MPEG;
        video->colorspace = AVCOL_SPC_SMPTE170M;
        video->color_primaries = AVCOL_PRI_SMPTE170M;
        video->color_trc = AVCOL_TRC_SMPTE170M;
    }
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    std::string name = profile->videoEncoder;
    if (name == "libx264") {
        int crf = settings.quality < 0 ? 18 : settings.quality;
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "crf", std::to_string(crf).c_str(), 0);
        video->gop_size = int(settings.frameRate) * 4;
    } else if (name == "libvpx-vp9") {
        int crf = settings.quality < 0 ? 24 : settings.quality;
        video->bit_rate = 0;
        av_dict_set(&options, "crf", std::to_string(crf).c_str(), 0);
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        av_dict_set(&options, "tile-columns", "2", 0);
        video->gop_size = int(settings.frameRate) * 4;
    } else {
        av_dict_set(&options, "level", "3", 0);
        av_dict_set(&options, "slices", "16", 0);
        av_dict_set(&options, "slicecrc", "0", 0);
        video->gop_size = 1;
    }
    int rc = avcodec_open2(video, codec, &options);
    av_dict_free(&options);
    if (rc < 0) return std::string("cannot open the ") + profile->videoEncoder + " encoder: " + averror(rc);
    videoStream = avformat_new_stream(format, nullptr);
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;
    videoStream->sample_aspect_ratio = video->sample_aspect_ratio;
    avcodec_parameters_from_context(videoStream->codecpar, video);
    picture = av_frame_alloc();
    if (!picture) return "out of memory for the picture";
    return {};
}

std::string VideoWriter::State::openAudio() {
    const AVCodec* codec = avcodec_find_encoder_by_name(profile->audioEncoder);
    if (!codec) return std::string("this FFmpeg has no ") + profile->audioEncoder + " encoder";
    audio = avcodec_alloc_context3(codec);
    int rate = int(settings.soundRate);
    if (codec->supported_samplerates) {
        // The card's rate when the codec takes it, else the codec's nearest rate above it.
        int best = 0;
        for (const int* r = codec->supported_samplerates; *r; ++r) {
            if (*r == rate) best = rate;
            if (best != rate && *r >= rate && (best == 0 || *r < best)) best = *r;
        }
        if (best == 0) best = codec->supported_samplerates[0];
        rate = best;
    }
    audio->sample_rate = rate;
    audio->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&audio->ch_layout, 2);
    audio->time_base = AVRational{1, rate};
    audio->flags |= AV_CODEC_FLAG_BITEXACT;
    if (std::string(profile->audioEncoder) != "flac") audio->bit_rate = 192000;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(audio, codec, nullptr);
    if (rc < 0) return std::string("cannot open the ") + profile->audioEncoder + " encoder: " + averror(rc);
    audioStream = avformat_new_stream(format, nullptr);
    audioStream->time_base = audio->time_base;
    avcodec_parameters_from_context(audioStream->codecpar, audio);
    fifo = av_audio_fifo_alloc(audio->sample_fmt, 2, 4096);
    sound = av_frame_alloc();
    packet = av_packet_alloc();
    return {};
}

VideoWriter::VideoWriter() = default;

VideoWriter::~VideoWriter() { abandon(); }

bool VideoWriter::isOpen() const { return s_ != nullptr; }

std::string VideoWriter::checkExtension(const std::filesystem::path& file) {
    if (profileFor(file)) return {};
    return "cannot tell the video format of " + file.string() + ": name it .mp4 (H.264, AAC), .webm (VP9, Opus) " +
           "or .mkv (lossless FFV1, FLAC)";
}

std::string VideoWriter::open(const VideoSettings& settings) {
    abandon();
    if (std::string e = checkExtension(settings.file); !e.empty()) return e;
    if (settings.width < 16 || settings.height < 16 || settings.width % 2 || settings.height % 2 ||
        settings.width > 8192 || settings.height > 8192)
        return "the video size must be even numbers from 16 to 8192";
    auto s = std::make_unique<State>();
    s->settings = settings;
    s->profile = profileFor(settings.file);
    av_log_set_level(AV_LOG_ERROR);
    int rc = avformat_alloc_output_context2(&s->format, nullptr, s->profile->muxer, nullptr);
    if (rc < 0 || !s->format) return "cannot set up the " + std::string(s->profile->muxer) + " container";
    s->format->flags |= AVFMT_FLAG_BITEXACT;
    if (std::string e = s->openVideo(); !e.empty()) return e;
    if (std::string e = s->openAudio(); !e.empty()) return e;
    const std::string name = settings.file.string();
    if (std::string e = s->file.create(settings.file, true); !e.empty()) return name + ": " + e;
    // FFmpeg writes through its own file protocol, by the temporary name ("file:" so that no
    // other protocol is read into a name with a colon in it).
    ::close(s->file.releaseDescriptor());
    rc = avio_open(&s->format->pb, ("file:" + s->file.temporary().string()).c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) return name + ": cannot write: " + averror(rc);
    s->fileOpen = true;
    rc = avformat_write_header(s->format, nullptr);
    if (rc < 0) return name + ": cannot write the header: " + averror(rc);
    s->headerWritten = true;
    scaler_ = std::make_unique<Scaler>();
    scaler_->outW = settings.width;
    scaler_->outH = settings.height;
    scaler_->pixels = s->video->pix_fmt;
    scaler_->aspect = s->video->sample_aspect_ratio;
    s_ = std::move(s);
    startEncoding();
    return {};
}

std::string VideoWriter::State::drain(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    int rc = avcodec_send_frame(codec, frame);
    if (rc < 0) return "encoding failed: " + averror(rc);
    for (;;) {
        rc = avcodec_receive_packet(codec, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
        if (rc < 0) return "encoding failed: " + averror(rc);
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        rc = av_interleaved_write_frame(format, packet);
        if (rc >= 0 && format->pb->error < 0) rc = format->pb->error;
        if (rc < 0) return "cannot write: " + averror(rc);
        if (stopped && stopped()) return "interrupted";
    }
}

AVFrame* VideoWriter::Scaler::convert(const uint8_t* indices, int width, int height, const uint8_t* palette) {
    std::unique_ptr<AVFrame, FrameFree> made(av_frame_alloc());
    if (!made) return nullptr;
    AVFrame* picture = made.get();
    picture->format = pixels;
    picture->width = outW;
    picture->height = outH;
    picture->sample_aspect_ratio = aspect;
    if (av_frame_get_buffer(picture, 0) < 0) return nullptr;
    if (width != lastWidth || height != lastHeight) {
        columnMap.resize(size_t(outW));
        rowMap.resize(size_t(outH));
        for (int x = 0; x < outW; ++x) columnMap[size_t(x)] = int(int64_t(x) * width / outW);
        for (int y = 0; y < outH; ++y) rowMap[size_t(y)] = int(int64_t(y) * height / outH);
    }
    lastIndices.assign(indices, indices + size_t(width) * size_t(height));
    std::memcpy(lastPalette.data(), palette, 768);
    lastWidth = width;
    lastHeight = height;
    if (pixels == AV_PIX_FMT_BGR0) {
        std::array<uint32_t, 256> colour;
        for (int i = 0; i < 256; ++i)
            colour[size_t(i)] = uint32_t(palette[i * 3 + 2]) | uint32_t(palette[i * 3 + 1]) << 8 |
                                uint32_t(palette[i * 3]) << 16;
        for (int y = 0; y < outH; ++y) {
            auto* out = reinterpret_cast<uint32_t*>(picture->data[0] + size_t(y) * size_t(picture->linesize[0]));
            if (y > 0 && rowMap[size_t(y)] == rowMap[size_t(y - 1)]) {
                std::memcpy(out, picture->data[0] + size_t(y - 1) * size_t(picture->linesize[0]), size_t(outW) * 4);
                continue;
            }
            const uint8_t* row = indices + size_t(rowMap[size_t(y)]) * size_t(width);
            for (int x = 0; x < outW; ++x) out[x] = colour[row[columnMap[size_t(x)]]];
        }
        return made.release();
    }
    std::array<Yuv, 256> yuv;
    for (int i = 0; i < 256; ++i) yuv[size_t(i)] = toYuv(palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]);
    for (int y = 0; y < outH; ++y) {
        uint8_t* out = picture->data[0] + size_t(y) * size_t(picture->linesize[0]);
        if (y > 0 && rowMap[size_t(y)] == rowMap[size_t(y - 1)]) {
            std::memcpy(out, out - picture->linesize[0], size_t(outW));
            continue;
        }
        const uint8_t* row = indices + size_t(rowMap[size_t(y)]) * size_t(width);
        for (int x = 0; x < outW; ++x) out[x] = yuv[row[columnMap[size_t(x)]]].y;
    }
    // Each chroma sample is the mean of the four pixels it covers; a chroma row that covers the
    // same two source rows as the one above it is a copy of it.
    for (int cy = 0; cy < outH / 2; ++cy) {
        uint8_t* u = picture->data[1] + size_t(cy) * size_t(picture->linesize[1]);
        uint8_t* v = picture->data[2] + size_t(cy) * size_t(picture->linesize[2]);
        if (cy > 0 && rowMap[size_t(2 * cy)] == rowMap[size_t(2 * cy - 2)] &&
            rowMap[size_t(2 * cy + 1)] == rowMap[size_t(2 * cy - 1)]) {
            std::memcpy(u, u - picture->linesize[1], size_t(outW / 2));
            std::memcpy(v, v - picture->linesize[2], size_t(outW / 2));
            continue;
        }
        const uint8_t* top = indices + size_t(rowMap[size_t(2 * cy)]) * size_t(width);
        const uint8_t* bottom = indices + size_t(rowMap[size_t(2 * cy + 1)]) * size_t(width);
        for (int cx = 0; cx < outW / 2; ++cx) {
            int left = columnMap[size_t(2 * cx)], right = columnMap[size_t(2 * cx + 1)];
            const Yuv& a = yuv[top[left]];
            const Yuv& b = yuv[top[right]];
            const Yuv& c = yuv[bottom[left]];
            const Yuv& d = yuv[bottom[right]];
            u[cx] = uint8_t((a.u + b.u + c.u + d.u + 2) >> 2);
            v[cx] = uint8_t((a.v + b.v + c.v + d.v + 2) >> 2);
        }
    }
    return made.release();
}

std::string VideoWriter::encodeFrame(AVFrame* picture) {
    State& s = *s_;
    if (picture) {
        av_frame_unref(s.picture);
        av_frame_move_ref(s.picture, picture);
    }
    s.picture->pts = s.framePts++;
    return s.drain(s.video, s.videoStream, s.picture);
}

std::string VideoWriter::State::queueSilence(int64_t samples) {
    uint8_t** data = nullptr;
    int chunk = 4096;
    if (av_samples_alloc_array_and_samples(&data, nullptr, 2, chunk, audio->sample_fmt, 0) < 0)
        return "out of memory for sound";
    av_samples_set_silence(data, 0, chunk, 2, audio->sample_fmt);
    while (samples > 0) {
        int n = int(std::min<int64_t>(samples, chunk));
        av_audio_fifo_write(fifo, reinterpret_cast<void**>(data), n);
        samples -= n;
        soundQueued += n;
    }
    av_freep(&data[0]);
    av_freep(&data);
    return encodeSound(false);
}

std::string VideoWriter::State::encodeSound(bool final) {
    int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
    while (av_audio_fifo_size(fifo) >= frameSize || (final && av_audio_fifo_size(fifo) > 0)) {
        int n = std::min(frameSize, av_audio_fifo_size(fifo));
        av_frame_unref(sound);
        sound->nb_samples = n;
        sound->format = audio->sample_fmt;
        sound->sample_rate = audio->sample_rate;
        av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
        if (av_frame_get_buffer(sound, 0) < 0) return "out of memory for sound";
        av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), n);
        sound->pts = soundPts;
        soundPts += n;
        if (std::string e = drain(audio, audioStream, sound); !e.empty()) return e;
    }
    return {};
}

std::string VideoWriter::encodeSound(const int16_t* samples, size_t frames, SoundFormat format, int64_t endNanos) {
    State& s = *s_;
    if (frames == 0) return {};
    if (!s.resampler || !(format == s.resamplerInput)) {
        swr_free(&s.resampler);
        AVChannelLayout in;
        av_channel_layout_default(&in, format.channels);
        int rc = swr_alloc_set_opts2(&s.resampler, &s.audio->ch_layout, s.audio->sample_fmt, s.audio->sample_rate, &in,
                                     AV_SAMPLE_FMT_S16, int(format.rate), 0, nullptr);
        if (rc < 0 || swr_init(s.resampler) < 0) return "cannot convert the card's sound for the encoder";
        s.resamplerInput = format;
    }
    // Where this stretch starts on the clock, in the stream's samples. A gap of more than a
    // millisecond is the card having played nothing: silence fills it.
    const int64_t rate = s.audio->sample_rate;
    int64_t startNanos = endNanos - int64_t(frames) * kNanosPerSecond / int64_t(format.rate);
    int64_t start = int64_t((__int128)std::max<int64_t>(0, startNanos) * rate / kNanosPerSecond);
    int64_t queued = s.soundQueued + swr_get_delay(s.resampler, rate);
    if (start - queued > rate / 1000) {
        if (std::string e = s.queueSilence(start - queued); !e.empty()) return e;
    }
    int room = swr_get_out_samples(s.resampler, int(frames));
    uint8_t** out = nullptr;
    if (av_samples_alloc_array_and_samples(&out, nullptr, 2, std::max(room, 1), s.audio->sample_fmt, 0) < 0)
        return "out of memory for sound";
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
    int got = swr_convert(s.resampler, out, room, in, int(frames));
    if (got > 0) {
        av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(out), got);
        s.soundQueued += got;
    }
    av_freep(&out[0]);
    av_freep(&out);
    return got < 0 ? "cannot convert the card's sound" : s.encodeSound(false);
}

void VideoWriter::startEncoding() {
    stopping_ = false;
    error_.clear();
    encoder_ = std::thread([this] { encodeQueued(); });
}

bool VideoWriter::stopEncoding(bool drain, const std::function<bool()>& stopped) {
    if (!encoder_.joinable()) return true;
    bool drained = true;
    {
        std::unique_lock g(lock_);
        // Looking up now and then whether the caller gives up while the queue drains.
        constexpr auto kLook = std::chrono::milliseconds(20);
        while (drain && !room_.wait_for(g, kLook, [this] { return queue_.empty() && !busy_; })) {
            if (stopped && stopped()) {
                drained = false;
                break;
            }
        }
        queue_.clear();
        stopping_ = true;
    }
    work_.notify_all();
    encoder_.join();
    return drained;
}

void VideoWriter::encodeQueued() {
    std::unique_lock g(lock_);
    for (;;) {
        work_.wait(g, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        Item item = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        const bool failed = !error_.empty();
        g.unlock();
        std::string e;
        if (!failed) {
            e = item.sound ? encodeSound(item.samples.data(), item.samples.size() / item.format.channels, item.format,
                                         item.endNanos)
                           : encodeFrame(item.picture.get());
        }
        g.lock();
        if (!e.empty() && error_.empty()) error_ = e;
        busy_ = false;
        room_.notify_all();
    }
}

std::string VideoWriter::enqueue(Item item) {
    std::unique_lock g(lock_);
    room_.wait(g, [this] { return queue_.size() < kMostQueued || !error_.empty(); });
    if (!error_.empty()) {
        std::string e = error_;
        g.unlock();
        abandon();
        return e;
    }
    queue_.push_back(std::move(item));
    g.unlock();
    work_.notify_one();
    return {};
}

std::string VideoWriter::addFrame(const uint8_t* indices, int width, int height, const uint8_t* palette) {
    if (!s_) return "the video is not open";
    Item item;
    // Scaling here lets the encoder's thread spend its time in the encoder.
    if (!scaler_->repeats(indices, width, height, palette)) {
        item.picture.reset(scaler_->convert(indices, width, height, palette));
        if (!item.picture) {
            abandon();
            return "out of memory for the picture";
        }
    }
    return enqueue(std::move(item));
}

std::string VideoWriter::addSound(const int16_t* samples, size_t frames, SoundFormat format, int64_t endNanos) {
    if (!s_) return "the video is not open";
    if (frames == 0) return {};
    Item item;
    item.sound = true;
    item.samples.assign(samples, samples + frames * format.channels);
    item.format = format;
    item.endNanos = endNanos;
    return enqueue(std::move(item));
}

std::string VideoWriter::finish(const std::function<bool()>& stopped) {
    if (!s_) return "the video is not open";
    if (!stopEncoding(true, stopped)) {
        abandon();
        return "interrupted";
    }
    State& s = *s_;
    s.stopped = stopped;
    const int64_t rate = s.audio->sample_rate;
    int64_t end = s.framePts * rate / int64_t(s.settings.frameRate);
    std::string e = error_;
    if (e.empty() && end > s.soundQueued) e = s.queueSilence(end - s.soundQueued);
    if (e.empty()) e = s.encodeSound(true);
    if (e.empty()) e = s.drain(s.video, s.videoStream, nullptr);
    if (e.empty()) e = s.drain(s.audio, s.audioStream, nullptr);
    if (e.empty()) {
        int rc = av_write_trailer(s.format);
        if (rc >= 0) avio_flush(s.format->pb);
        if (rc >= 0 && s.format->pb->error < 0) rc = s.format->pb->error;
        if (rc < 0) e = "cannot finish the file: " + averror(rc);
    }
    if (e.empty()) {
        int rc = avio_closep(&s.format->pb);
        s.fileOpen = false;
        if (rc < 0) e = "cannot write: " + averror(rc);
    }
    if (e.empty()) e = s.file.commit();
    if (!e.empty()) {
        abandon();
        return e;
    }
    s_.reset();
    scaler_.reset();
    return {};
}

void VideoWriter::abandon() {
    stopEncoding(false);
    // The state closes the file and its StagedFile removes it.
    s_.reset();
    scaler_.reset();
}

}  // namespace platform
