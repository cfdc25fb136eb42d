#pragma once
// orvhost's command line apart from the program: the options it takes, and the refusals of an option
// without its value and of a number an option does not take, each one line.
#include <QCommandLineParser>

#include <string>

// The help's text above the list of options: what the program does, and the environment it reads.
const char* HelpDescription();

// Adds every option orvhost takes, with its help, value name and default.
void AddOptions(QCommandLineParser& parser);

// The refusal of the first option that needs a value and has none (the last argument, an empty
// "--name=", or followed by another of the options); empty when every one has its value. Read before
// Qt takes any of the arguments: an option without its value would otherwise be taken for nothing.
std::string MissingValue(int argc, char** argv);

// The refusal of the first number option given something it does not take; empty when all are good.
std::string BadNumberOption(const QCommandLineParser& parser);
