// The catalogue as the library's public header (Test/decoder/DecoderLibrary.h) gives it,
// written out independently of the library's own tables: the library's catalogue tests, the
// defaults ResetLibrary restores and the run's expected transcript all read it.
#pragma once

#include <cstdint>
#include <vector>

struct ExpectedParameter {
    int32_t kind;
    const char* name;
    const char* choices;       // nullptr for channel parameters
    uint32_t defaultSelection; // 0 for channel parameters
    // A number parameter, whose selection is the number itself in [minimum, maximum].
    bool number = false;
    uint32_t minimum = 0;
    uint32_t maximum = 0;
};

struct ExpectedInterpreter {
    const char* name;
    std::vector<ExpectedParameter> parameters;
};

inline const char* const kFormatChoices = "1=Hex 2=Dez 3=Bin 4=ASCII";

inline const std::vector<ExpectedInterpreter>& ExpectedCatalogue() {
    static const std::vector<ExpectedInterpreter> catalogue = {
        {"Parallel",
         {{2, "Darstellung", kFormatChoices, 1},
          {3, "Takt", "1=steigend 2=fallend 3=beide", 1},
          {1, "D0", nullptr, 0},
          {1, "D1", nullptr, 0},
          {1, "D2", nullptr, 0},
          {1, "D3", nullptr, 0},
          {1, "D4", nullptr, 0},
          {1, "D5", nullptr, 0},
          {1, "D6", nullptr, 0},
          {1, "D7", nullptr, 0}}},
        {"I2C",
         {{2, "Darstellung", kFormatChoices, 1},
          {1, "SCL", nullptr, 0},
          {1, "SDA", nullptr, 0},
          {2, "Adresse", "1=7 Bit 2=8 Bit mit R/W", 1}}},
        {"1-Wire",
         {{2, "Darstellung", kFormatChoices, 1},
          {1, "Daten", nullptr, 0},
          {2, "Geschwindigkeit", "1=Standard 2=Overdrive", 1}}},
        {"CAN",
         {{2, "Darstellung", kFormatChoices, 1},
          {1, "RX", nullptr, 0},
          {2, "Bitrate", "1=10k 2=20k 3=50k 4=100k 5=125k 6=250k 7=500k 8=800k 9=1M", 5},
          {2, "Datenbitrate", "Bit/s der FD-Datenphase (BRS), 0=keine, bis 20000000", 0, true, 0,
           20000000}}},
        {"SPI",
         {{2, "Darstellung", kFormatChoices, 1},
          {1, "Takt (SCK)", nullptr, 0},
          {1, "Daten (MOSI)", nullptr, 0},
          {1, "Chip-Select (CS)", nullptr, 0},
          {2, "Taktpolaritaet", "1=Ruhe low 2=Ruhe high", 1},
          {2, "Taktphase", "1=erste Flanke 2=zweite Flanke", 1},
          {2, "Bitfolge", "1=MSB zuerst 2=LSB zuerst", 1},
          {1, "Daten (MISO)", nullptr, 0}}},
        {"UART",
         {{2, "Darstellung", kFormatChoices, 1},
          {1, "Daten (RX)", nullptr, 0},
          {2, "Baudrate",
           "1=110 2=300 3=600 4=1200 5=2400 6=4800 7=9600 8=14400 9=19200 10=38400 11=57600 "
           "12=115200",
           7},
          {2, "Datenbits", "1=2 2=3 3=4 4=5 5=6 6=7 7=8 8=9", 7},
          {2, "Paritaet", "1=keine 2=ungerade 3=gerade 4=Mark 5=Space", 1},
          {2, "Stoppbits", "1=keine 2=0,5 3=1 4=1,5 5=2", 3},
          {1, "Daten (TX)", nullptr, 0}}},
    };
    return catalogue;
}
