#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The machine's GUID as the registry offers it (value "MachineGuid"). It stands for this machine without
// giving away the operating system's machine id: the id (/etc/machine-id, else /var/lib/dbus/machine-id)
// is only ever used through HMAC-SHA-256 under the application's fixed id.

// The GUID text ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case) derived from a machine id text; empty
// when the text is not a machine id (32 hexadecimal digits, surrounding blanks and a line end allowed).
QString MachineGuidFromMachineId(const QByteArray &MachineIdText);

// Reads the first machine-id file that holds a machine id and derives the GUID; empty when none does.
QString ReadMachineGuid();

// Tests point the reader at their own files; an empty list restores the system's two files.
void SetMachineIdFiles(const QStringList &Files);
