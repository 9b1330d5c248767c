// Reads a video file back through libavformat for the tests: every picture as 8-bit RGB (BT.601
// limited range for YUV), the sound as 16-bit stereo, and the streams' parameters.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct DecodedVideo {
    std::string error;
    std::string videoCodec, audioCodec;
    int width = 0, height = 0;
    AVRational sampleAspect{0, 1}, frameRate{0, 1};
    int soundRate = 0, soundChannels = 0;
    std::vector<std::vector<uint8_t>> frames;  // RGB
    std::vector<double> frameTimes;            // seconds
    std::vector<float> sound;                  // interleaved, -1..1
};

inline uint8_t clampByte(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

inline void keepPicture(const AVFrame* f, AVRational timeBase, DecodedVideo& out) {
    std::vector<uint8_t> rgb(size_t(f->width) * size_t(f->height) * 3);
    for (int y = 0; y < f->height; ++y) {
        for (int x = 0; x < f->width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * size_t(f->width) + size_t(x)) * 3];
            if (f->format == AV_PIX_FMT_BGR0) {
                const uint8_t* s = f->data[0] + size_t(y) * size_t(f->linesize[0]) + size_t(x) * 4;
                p[0] = s[2], p[1] = s[1], p[2] = s[0];
            } else {
                double Y = f->data[0][y * f->linesize[0] + x] - 16.0;
                double U = f->data[1][(y / 2) * f->linesize[1] + x / 2] - 128.0;
                double V = f->data[2][(y / 2) * f->linesize[2] + x / 2] - 128.0;
                p[0] = clampByte(1.164 * Y + 1.596 * V);
                p[1] = clampByte(1.164 * Y - 0.392 * U - 0.813 * V);
                p[2] = clampByte(1.164 * Y + 2.017 * U);
            }
        }
    }
    out.frames.push_back(std::move(rgb));
    out.frameTimes.push_back(double(f->pts) * av_q2d(timeBase));
}

inline void keepSound(const AVFrame* f, DecodedVideo& out) {
    auto fmt = AVSampleFormat(f->format);
    int channels = f->ch_layout.nb_channels;
    bool planar = av_sample_fmt_is_planar(fmt);
    for (int i = 0; i < f->nb_samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            const uint8_t* base = planar ? f->data[c] : f->data[0];
            size_t k = planar ? size_t(i) : size_t(i * channels + c);
            float v = 0;
            switch (av_get_packed_sample_fmt(fmt)) {
            case AV_SAMPLE_FMT_S16: v = float(reinterpret_cast<const int16_t*>(base)[k]) / 32768.f; break;
            case AV_SAMPLE_FMT_S32: v = float(reinterpret_cast<const int32_t*>(base)[k]) / 2147483648.f; break;
            case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(base)[k]; break;
            default: break;
            }
            out.sound.push_back(v);
        }
    }
}

inline DecodedVideo decodeVideo(const std::filesystem::path& file) {
    DecodedVideo out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) {
        out.error = "cannot open " + file.string();
        return out;
    }
    avformat_find_stream_info(format, nullptr);
    std::vector<AVCodecContext*> codecs(format->nb_streams, nullptr);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVCodecParameters* par = format->streams[i]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) continue;
        codecs[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(codecs[i], par);
        codecs[i]->thread_count = 1;
        avcodec_open2(codecs[i], codec, nullptr);
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            out.videoCodec = codec->name;
            out.width = par->width;
            out.height = par->height;
            out.sampleAspect = format->streams[i]->sample_aspect_ratio.num ? format->streams[i]->sample_aspect_ratio
                                                                           : par->sample_aspect_ratio;
            out.frameRate = format->streams[i]->r_frame_rate;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            out.audioCodec = codec->name;
            out.soundRate = par->sample_rate;
            out.soundChannels = par->ch_layout.nb_channels;
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto receive = [&](unsigned stream) {
        while (avcodec_receive_frame(codecs[stream], frame) == 0) {
            if (codecs[stream]->codec_type == AVMEDIA_TYPE_VIDEO) keepPicture(frame, format->streams[stream]->time_base, out);
            else keepSound(frame, out);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        unsigned s = unsigned(packet->stream_index);
        if (s < codecs.size() && codecs[s]) {
            avcodec_send_packet(codecs[s], packet);
            receive(s);
        }
        av_packet_unref(packet);
    }
    for (unsigned s = 0; s < codecs.size(); ++s) {
        if (!codecs[s]) continue;
        avcodec_send_packet(codecs[s], nullptr);
        receive(s);
        avcodec_free_context(&codecs[s]);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return out;
}

}  // namespace testing_support
