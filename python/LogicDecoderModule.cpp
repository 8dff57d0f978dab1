// The Python module's C++ half, _logicdecoder: captures held for Python (read by the capture
// reader or wrapped around NumPy arrays), decoding with library states of their own while the
// GIL is released, many files at once on threads, the records handed over as NumPy arrays
// with the columns of logic-decode's CSV, the catalogue and the record type names. Failures
// become ValueError, OSError or MemoryError here, at the binding layer.
#include "CaptureDecoding.h"
#include "CaptureReader.h"
#include "Catalogue.h"
#include "DecoderLibrary.h"
#include "FileBatch.h"
#include "RecordShape.h"
#include "SlotSetup.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// A capture as Python holds it: its description, rate and channel names, and the samples,
// which lie in the NumPy array it keeps alive or in memory of its own.
struct PythonCapture {
    SampleBufferInfo info{};
    uint32_t sampleRate = 0;
    std::vector<std::string> channelNames; // channelNames[c - 1] names channel c, may be ""
    std::vector<std::string> warnings;     // the reader's
    py::object array;                      // the array the samples lie in (from_numpy)
    std::unique_ptr<uint8_t[]> ownBytes;   // the samples as read from a file
    const uint8_t* samples = nullptr;
};

// The columns of logic-decode --format csv, in its order.
const char* const kColumns[] = {"text",      "type",        "color", "channel", "value",
                                "start",     "nLength",     "end",   "start_s", "end_s",
                                "type_name", "interpreter", "frame"};

const std::vector<InterpreterInfo>& Catalogue() {
    static const std::vector<InterpreterInfo> catalogue = ReadCatalogue();
    return catalogue;
}

// Text from the library or a file as Python text; bytes that are no UTF-8 become U+FFFD.
py::str Text(const std::string& text) {
    PyObject* decoded =
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (decoded == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(decoded);
}

[[noreturn]] void RaisePython(PyObject* type, const std::string& message) {
    PyErr_SetObject(type, Text(message).ptr());
    throw py::error_already_set();
}

// A failure as a Python error: an unreadable file is an OSError (FileNotFoundError when it
// is not there), no memory a MemoryError, everything else a ValueError.
[[noreturn]] void Raise(const Failure& failure, const std::string& path = "") {
    if (failure.status == kExitOutputFailed) {
        RaisePython(PyExc_MemoryError, failure.message);
    }
    if (failure.status == kExitUnreadableFile) {
        std::error_code error;
        const bool missing = !path.empty() && !std::filesystem::exists(path, error) && !error;
        RaisePython(missing ? PyExc_FileNotFoundError : PyExc_OSError, failure.message);
    }
    RaisePython(PyExc_ValueError, failure.message);
}

const uint8_t* SamplesOf(const PythonCapture& capture) {
    // The library needs a buffer to point at, also for no samples.
    static const uint8_t kNoSamples = 0;
    return capture.samples != nullptr ? capture.samples : &kNoSamples;
}

uint32_t RateOf(const py::object& rate) {
    const double value = py::float_(rate);
    if (!(value >= 0 && value <= std::numeric_limits<uint32_t>::max()) ||
        value != std::floor(value)) {
        RaisePython(PyExc_ValueError, "rate must be a whole number of samples a second from 0 "
                                      "to 4294967295, not " +
                                          std::string(py::str(py::repr(rate))));
    }
    return static_cast<uint32_t>(value);
}

// Wraps an array of unsigned integers without copying it: shape (samples,) or (samples, k),
// C-contiguous and little-endian, a sample's bytes in the library's bit layout (channel c in
// bit c % 8 of byte c / 8).
PythonCapture CaptureFromNumpy(const py::array& samples, const py::object& rate,
                               const py::object& names) {
    const py::dtype dtype = samples.dtype();
    if (dtype.kind() != 'u' || (dtype.itemsize() > 1 && dtype.byteorder() == '>')) {
        RaisePython(PyExc_ValueError,
                    "samples must be an array of unsigned integers in little-endian order "
                    "(numpy.uint8 for a byte a sample), not " +
                        std::string(py::str(static_cast<const py::handle&>(dtype))));
    }
    if (samples.ndim() != 1 && samples.ndim() != 2) {
        RaisePython(PyExc_ValueError, "samples must have the shape (samples,) or (samples, "
                                      "bytes a sample), not " +
                                          std::to_string(samples.ndim()) + " dimensions");
    }
    if ((samples.flags() & py::array::c_style) == 0) {
        RaisePython(PyExc_ValueError,
                    "samples must be C-contiguous (numpy.ascontiguousarray makes such a copy)");
    }
    const uint64_t sampleCount = static_cast<uint64_t>(samples.shape(0));
    const uint64_t bytesPerSample =
        static_cast<uint64_t>(dtype.itemsize()) *
        static_cast<uint64_t>(samples.ndim() == 2 ? samples.shape(1) : 1);
    if (bytesPerSample == 0 || bytesPerSample > std::numeric_limits<uint32_t>::max() / 8) {
        RaisePython(PyExc_ValueError, "a sample must have from 1 to 536870911 bytes, not " +
                                          std::to_string(bytesPerSample));
    }
    if (sampleCount > std::numeric_limits<uint32_t>::max()) {
        RaisePython(PyExc_ValueError,
                    std::to_string(sampleCount) + " samples, more than the library's 4294967295");
    }
    PythonCapture capture;
    capture.sampleRate = RateOf(rate);
    uint64_t channelCount = 8 * bytesPerSample;
    if (!names.is_none()) {
        for (const py::handle name : names) {
            if (!py::isinstance<py::str>(name)) {
                RaisePython(PyExc_TypeError, "channel names must be str, not " +
                                                 std::string(py::str(py::repr(name))));
            }
            capture.channelNames.push_back(name.cast<std::string>());
        }
        if (capture.channelNames.empty() || capture.channelNames.size() > channelCount) {
            RaisePython(PyExc_ValueError,
                        std::to_string(capture.channelNames.size()) + " channel names for " +
                            std::to_string(bytesPerSample) + "-byte samples: from 1 to " +
                            std::to_string(channelCount));
        }
        channelCount = capture.channelNames.size();
    } else {
        capture.channelNames.assign(channelCount, "");
    }
    capture.info =
        SampleBufferInfo{0, static_cast<uint32_t>(channelCount), static_cast<uint32_t>(sampleCount),
                         static_cast<uint32_t>(bytesPerSample), 0};
    capture.array = samples;
    capture.samples = sampleCount != 0 ? static_cast<const uint8_t*>(samples.data()) : nullptr;
    return capture;
}

// Reads a capture file as the capture reader reads it; `rate`, `unitSize` and `channels` as
// logic-decode's --rate, --unit-size and --channels (0: not given). The path comes as the
// file system's bytes.
PythonCapture ReadFile(const py::bytes& pathBytes, uint32_t rate, uint32_t unitSize,
                       uint32_t channels) {
    const std::string path = pathBytes;
    CaptureReadOptions options;
    options.sampleRate = rate;
    options.unitSize = unitSize;
    options.channelCount = channels;
    CaptureReading reading;
    {
        const py::gil_scoped_release released;
        reading = ReadCapture(path, options);
    }
    switch (reading.failure.problem) {
    case CaptureProblem::kNone:
        break;
    case CaptureProblem::kNeedsRate:
        RaisePython(PyExc_ValueError,
                    path + ": " +
                        (reading.format == CaptureFormat::kCsv ? "a CSV of one row a sample"
                                                               : "a raw dump") +
                        " needs a sample rate: logicdecoder.open(path, "
                        "rate=...)");
    case CaptureProblem::kLayoutNotApplicable:
        RaisePython(PyExc_ValueError, path + ": rate, unit_size and channels are for raw "
                                             "dumps; this capture gives its own");
    default:
        Raise(ReadingFailure(reading, path), path);
    }
    PythonCapture capture;
    capture.info = reading.capture.info;
    capture.sampleRate = reading.capture.sampleRate;
    capture.channelNames = std::move(reading.capture.channelNames);
    capture.warnings = std::move(reading.warnings);
    capture.ownBytes = std::move(reading.capture.bytes);
    capture.samples = capture.ownBytes.get();
    return capture;
}

// The slots as the Python half hands them over: each a -P text or (interpreter, [(parameter,
// value), ...]).
std::vector<SlotRequest> SlotRequests(const py::list& slots) {
    std::vector<SlotRequest> requests;
    for (const py::handle slot : slots) {
        SlotRequest request;
        if (py::isinstance<py::str>(slot)) {
            Failure failure;
            if (!ParseSlotText(slot.cast<std::string>(), request, failure)) {
                Raise(failure);
            }
        } else {
            const auto pair = slot.cast<
                std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>();
            request.interpreter = pair.first;
            for (const auto& [parameter, value] : pair.second) {
                request.settings.push_back(RequestedSetting{parameter, value});
            }
        }
        requests.push_back(std::move(request));
    }
    return requests;
}

// Plans the set-up against the capture's channels, decodes and numbers the frames; the
// decode itself runs without the GIL. A slot the library refuses raises ValueError.
FileDecoding DecodeCapture(const PythonCapture& capture, const std::vector<SlotRequest>& requests) {
    FileDecoding decode;
    decode.capture.sampleRate = capture.sampleRate;
    if (!PlanSetup(requests, Catalogue(), capture.channelNames, decode.plan, decode.failure)) {
        Raise(decode.failure);
    }
    decode.slots = ShapeSlots(decode.plan, Catalogue());
    bool decoded = false;
    {
        const py::gil_scoped_release released;
        decoded = DecodeSamples(decode.plan, capture.info, capture.sampleRate, SamplesOf(capture),
                                decode.decoding, decode.failure);
        if (decoded) {
            decode.frames = NumberFrames(decode.decoding.records, decode.slots);
        }
    }
    if (!decoded) {
        Raise(decode.failure);
    }
    if (decode.decoding.result != QUOR_OK) {
        RaisePython(PyExc_ValueError,
                    "decoding: " + RefusalText(decode.decoding.result, decode.plan, Catalogue(),
                                               capture.sampleRate));
    }
    return decode;
}

template <typename T> py::array_t<T> NumberColumn(size_t size) {
    return py::array_t<T>(static_cast<py::ssize_t>(size));
}

// An array of Python objects, every item None until set.
py::array ObjectColumn(size_t size) {
    return py::module_::import("numpy").attr("full")(size, py::none(), "dtype"_a = "object");
}

// Sets item `index` of an object array made by ObjectColumn to `value`.
void SetObject(py::array& column, size_t index, const py::handle& value) {
    PyObject** items = static_cast<PyObject**>(column.mutable_data());
    Py_INCREF(value.ptr());
    Py_XDECREF(items[index]);
    items[index] = value.ptr();
}

// The records of several decodes one after another as the columns of logic-decode's CSV,
// led by a `file` column (each decode's path) when `fileColumn` says so.
py::dict Columns(const std::vector<FileDecoding>& decodes, bool fileColumn) {
    size_t total = 0;
    for (const FileDecoding& decode : decodes) {
        total += decode.decoding.records.size();
    }
    auto text = NumberColumn<uint8_t>(total);
    auto type = NumberColumn<uint8_t>(total);
    auto color = NumberColumn<uint8_t>(total);
    auto channel = NumberColumn<uint8_t>(total);
    auto start = NumberColumn<uint32_t>(total);
    auto length = NumberColumn<uint32_t>(total);
    auto end = NumberColumn<uint32_t>(total);
    auto startSeconds = NumberColumn<double>(total);
    auto endSeconds = NumberColumn<double>(total);
    auto frame = NumberColumn<uint32_t>(total);
    py::array value = ObjectColumn(total);
    py::array typeName = ObjectColumn(total);
    py::array interpreter = ObjectColumn(total);
    py::array file = ObjectColumn(fileColumn ? total : 0);
    uint8_t* texts = text.mutable_data();
    uint8_t* types = type.mutable_data();
    uint8_t* colors = color.mutable_data();
    uint8_t* channels = channel.mutable_data();
    uint32_t* starts = start.mutable_data();
    uint32_t* lengths = length.mutable_data();
    uint32_t* ends = end.mutable_data();
    double* startTimes = startSeconds.mutable_data();
    double* endTimes = endSeconds.mutable_data();
    uint32_t* frames = frame.mutable_data();

    // Each distinct text becomes one Python string.
    std::unordered_map<std::string, py::str> values;
    std::unordered_map<uint32_t, py::str> typeNames;
    const py::str none = Text("");
    size_t row = 0;
    for (const FileDecoding& decode : decodes) {
        std::vector<py::str> interpreters;
        for (const SlotShape& slot : decode.slots) {
            interpreters.push_back(Text(slot.interpreter));
        }
        const py::str fileName = Text(decode.path);
        const double rate = decode.capture.sampleRate;
        const std::vector<DecodedRecord>& records = decode.decoding.records;
        for (size_t r = 0; r < records.size(); ++r, ++row) {
            const DecodedRecord& record = records[r];
            texts[row] = record.text;
            types[row] = record.type;
            colors[row] = record.color;
            channels[row] = record.channel;
            starts[row] = RecordStart(record);
            lengths[row] = RecordLength(record);
            ends[row] = static_cast<uint32_t>(RecordEnd(record));
            // Seconds are not a number without a sample rate.
            startTimes[row] = rate != 0 ? starts[row] / rate : std::nan("");
            endTimes[row] = rate != 0 ? ends[row] / rate : std::nan("");
            frames[row] = decode.frames[r];
            const std::string valueText = RecordValue(record);
            auto known = values.find(valueText);
            if (known == values.end()) {
                known = values.emplace(valueText, Text(valueText)).first;
            }
            SetObject(value, row, known->second);
            auto name = typeNames.find(record.type);
            if (name == typeNames.end()) {
                name = typeNames.emplace(record.type, Text(RecordTypeName(record.type))).first;
            }
            SetObject(typeName, row, name->second);
            const size_t slot = record.color;
            SetObject(interpreter, row,
                      slot >= 1 && slot <= interpreters.size() ? interpreters[slot - 1] : none);
            if (fileColumn) {
                SetObject(file, row, fileName);
            }
        }
    }
    py::dict columns;
    if (fileColumn) {
        columns["file"] = file;
    }
    columns["text"] = text;
    columns["type"] = type;
    columns["color"] = color;
    columns["channel"] = channel;
    columns["value"] = value;
    columns["start"] = start;
    columns["nLength"] = length;
    columns["end"] = end;
    columns["start_s"] = startSeconds;
    columns["end_s"] = endSeconds;
    columns["type_name"] = typeName;
    columns["interpreter"] = interpreter;
    columns["frame"] = frame;
    return columns;
}

py::list TextList(const std::vector<std::string>& texts) {
    py::list list;
    for (const std::string& text : texts) {
        list.append(Text(text));
    }
    return list;
}

py::tuple Decode(const PythonCapture& capture, const py::list& slots) {
    std::vector<FileDecoding> decodes;
    decodes.push_back(DecodeCapture(capture, SlotRequests(slots)));
    return py::make_tuple(Columns(decodes, false), TextList(decodes.front().plan.notes));
}

// Decodes every file on `jobs` threads, each with a library state of its own, and answers the
// records of all with a leading `file` column. The first file that fails, in the order given,
// raises its error, naming the file.
py::tuple DecodeFilesAtOnce(const std::vector<py::bytes>& pathBytes, const py::list& slots,
                            unsigned jobs) {
    const std::vector<SlotRequest> requests = SlotRequests(slots);
    std::vector<std::string> paths(pathBytes.begin(), pathBytes.end());
    std::vector<FileDecoding> decodes;
    decodes.reserve(paths.size());
    {
        const py::gil_scoped_release released;
        DecodeFiles(
            paths, requests, Catalogue(), CaptureReadOptions{}, jobs, [&](FileDecoding& decode) {
                decodes.push_back(std::move(decode));
                const FileDecoding& done = decodes.back();
                return done.failure.status == kExitSuccess && done.decoding.result == QUOR_OK;
            });
    }
    py::list notes;
    for (const FileDecoding& decode : decodes) {
        if (decode.failure.status != kExitSuccess) {
            Failure failure = decode.failure;
            if (failure.message.find(decode.path) == std::string::npos) {
                failure.message = decode.path + ": " + failure.message;
            }
            Raise(failure, decode.path);
        }
        if (decode.decoding.result != QUOR_OK) {
            RaisePython(PyExc_ValueError, decode.path + ": decoding: " +
                                              RefusalText(decode.decoding.result, decode.plan,
                                                          Catalogue(), decode.capture.sampleRate));
        }
        for (const std::string& note : decode.plan.notes) {
            notes.append(Text(decode.path + ": " + note));
        }
    }
    return py::make_tuple(Columns(decodes, true), notes);
}

const char* KindName(int32_t kind) {
    return kind == QUOR_PARAMETER_CHANNEL     ? "channel"
           : kind == QUOR_PARAMETER_SELECTION ? "choice"
                                              : "channel/choice";
}

py::list Interpreters() {
    py::list interpreters;
    for (const InterpreterInfo& interpreter : Catalogue()) {
        py::list parameters;
        for (const ParameterInfo& parameter : interpreter.parameters) {
            py::dict entry;
            entry["number"] = parameter.number;
            entry["name"] = Text(parameter.name);
            entry["kind"] = KindName(parameter.kind);
            entry["choices"] = TextList(parameter.choices);
            parameters.append(entry);
        }
        py::dict entry;
        entry["number"] = interpreter.number;
        entry["name"] = Text(interpreter.name);
        entry["parameters"] = parameters;
        interpreters.append(entry);
    }
    return interpreters;
}

py::dict RecordTypeNames() {
    py::dict names;
    for (uint32_t type = 1; type < QUOR_RECORD_TYPE_NAME_LIMIT; ++type) {
        if (const char* name = quor_record_type_name(type)) {
            names[py::int_(type)] = name;
        }
    }
    return names;
}

std::string CaptureText(const PythonCapture& capture) {
    std::string text =
        "<logicdecoder.Capture: " + GroupedNumber(capture.info.sampleCount) + " samples";
    if (capture.sampleRate != 0) {
        text += " at " + GroupedNumber(capture.sampleRate) + " Hz";
    }
    text += ", " + std::to_string(capture.info.channelCount) + " channels (" +
            ChannelListText(capture.channelNames) + ")>";
    return text;
}

} // namespace

PYBIND11_MODULE(_logicdecoder, module) {
    module.doc() = "The C++ half of logicdecoder; use the logicdecoder package.";
    py::list columns;
    for (const char* column : kColumns) {
        columns.append(column);
    }
    module.attr("COLUMNS") = py::tuple(columns);

    py::class_<PythonCapture>(module, "Capture",
                              "A capture: samples in the library's bit layout (channel c in bit "
                              "c % 8 of byte c / 8 of its sample), a sample rate and channel "
                              "names. Made by logicdecoder.open or Capture.from_numpy.")
        .def_static("from_numpy", &CaptureFromNumpy, py::arg("samples"), py::arg("rate"),
                    py::arg("names") = py::none(),
                    "Wraps a C-contiguous array of unsigned integers of shape (samples,) or "
                    "(samples, bytes a sample) without copying it, and keeps it alive. `rate` "
                    "is in samples a second (0: none); `names` names channels 1, 2, ... and "
                    "gives their number (default: eight unnamed channels a byte).")
        .def_property_readonly("sample_rate",
                               [](const PythonCapture& capture) { return capture.sampleRate; })
        .def_property_readonly(
            "sample_count", [](const PythonCapture& capture) { return capture.info.sampleCount; })
        .def_property_readonly(
            "channel_count", [](const PythonCapture& capture) { return capture.info.channelCount; })
        .def_property_readonly(
            "bytes_per_sample",
            [](const PythonCapture& capture) { return capture.info.bytesPerSample; })
        .def_property_readonly(
            "channel_names",
            [](const PythonCapture& capture) { return TextList(capture.channelNames); })
        .def_property_readonly(
            "warnings", [](const PythonCapture& capture) { return TextList(capture.warnings); })
        .def_property_readonly(
            "samples",
            [](const py::object& self) {
                const PythonCapture& capture = self.cast<const PythonCapture&>();
                py::array view(py::dtype::of<uint8_t>(),
                               {static_cast<py::ssize_t>(capture.info.sampleCount),
                                static_cast<py::ssize_t>(capture.info.bytesPerSample)},
                               SamplesOf(capture), self);
                view.attr("flags").attr("writeable") = false;
                return view;
            },
            "The samples as a read-only uint8 array of shape (samples, bytes a sample).")
        .def("__repr__", &CaptureText);

    module.def("read_capture", &ReadFile, py::arg("path"), py::arg("rate") = 0,
               py::arg("unit_size") = 0, py::arg("channels") = 0);
    module.def("decode", &Decode, py::arg("capture"), py::arg("slots"));
    module.def("decode_files", &DecodeFilesAtOnce, py::arg("paths"), py::arg("slots"),
               py::arg("jobs"));
    module.def("interpreters", &Interpreters,
               "The catalogue: a dict an interpreter (number, name, parameters), each parameter "
               "a dict (number, name, kind: channel, choice or channel/choice, choices).");
    module.def("record_type_names", &RecordTypeNames,
               "The record types' names by their numbers (1: 'DATA', ...).");
}
