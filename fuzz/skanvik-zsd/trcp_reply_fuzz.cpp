// Random scanner replies through an in-memory connection: every reader must stay in bounds.
#include "zsd/rzt_device.h"
#include "zsd/trcp_handler.h"

#include "scripted_connection.h"

#include <cstddef>
#include <cstdint>

using namespace zsd;

// The first byte chooses the test and the rest is the reply. Values below 32 compare whole and
// split decoding, 32 to 127 read range data, and 128 and above exercise the other handler calls or
// device capture.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int selector = data[0];
    const QByteArray reply(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));

    test::ScriptedConnection connection;
    connection.setConnected(true);
    connection.feed(reply);

    if (selector < 32) {
        // Whole lines and single characters must decode alike: units may split anywhere.
        static const int kinds[] = {GD_Reply, GS_Reply, GE_Reply, HD_Reply, HE_Reply, NE_Reply};
        // selector % 6 picks the reply kind. GS replies use two characters per value and every
        // other kind uses three.
        const int kind = kinds[selector % 6];
        const int chars = kind == GS_Reply ? 2 : 3;
        SensorDataArray wholeD, wholeI, splitD, splitI;
        trcp::DataLineDecoder whole(kind, chars, wholeD, wholeI);
        whole.feed(reply.constData(), reply.size());
        trcp::DataLineDecoder split(kind, chars, splitD, splitI);
        // Feeding one byte at a time splits every encoded value and line across separate feed
        // calls; the result must equal the single-call decode.
        for (char c : reply)
            split.feed(&c, 1);
        if (wholeD.steps != splitD.steps || wholeI.steps != splitI.steps)
            __builtin_trap();
        return 0;
    }

    if (selector < 128) {
        TrcpHandler handler;
        handler.setConnection(&connection);
        SensorDataArray distances, intensities;
        // Read replies until the input is used up, as a stream of scans would be.
        for (int n = 0; n < 64 && connection.pendingInput() > 0; ++n) {
            ReplyInfo info;
            int timestamp = 0;
            const int kind = handler.receiveRangeData(distances, intensities, info, timestamp);
            // Any returned kind outside 0..ND_Acknowledge traps.
            if (kind < 0 || kind > ND_Acknowledge)
                __builtin_trap();
            // Intensities pair up with distances echo by echo, or are absent.
            if (trcp::isIntensityKind(kind)) {
                if (intensities.steps.size() != distances.steps.size())
                    __builtin_trap();
                for (std::size_t s = 0; s < distances.steps.size(); ++s)
                    if (intensities.steps[s].size() != distances.steps[s].size())
                        __builtin_trap();
            } else if (!intensities.steps.empty()) {
                __builtin_trap();
            }
        }
        return 0;
    }

    TrcpHandler handler;
    handler.setConnection(&connection);
    // selector % 8 picks cases 0 to 5; remainders 6 and 7 fall through to the capture case.
    switch (selector % 8) {
    case 0: {
        SensorParameter p;
        handler.loadParameter(p);
        break;
    }
    case 1: {
        VersionInfo v;
        handler.loadVersionInfo(v);
        break;
    }
    case 2: {
        InternalInfo i;
        handler.loadInternalInfo(i);
        break;
    }
    case 3: {
        int time = 0;
        handler.readSensorTime(time);
        break;
    }
    case 4: handler.probeModes(); break;
    case 5: {
        QStringList lines;
        handler.sendCommand("SS115200", &lines, true);
        break;
    }
    default: {
        RztDevice device;
        device.setConnection(&connection);
        // Bits 3 to 5 choose the capture mode 1..8. Selector 134 gives 134 % 8 = 6 (capture) and
        // (134 >> 3) % 8 = 0, so mode 1; selector 255 gives mode 8.
        device.setCaptureMode(1 + (selector >> 3) % 8);
        SensorDataArray d, i;
        int timestamp = 0;
        for (int n = 0; n < 16 && connection.pendingInput() > 0; ++n)
            device.capture(d, i, timestamp);
        break;
    }
    }
    return 0;
}
