#pragma once

class QTextEdit;
class TUpdateDescriptor;

// Writes a descriptor's report (errors, signatures and the coloured listing of its script) into a rich edit,
// emptied first with AClear, and shows its top. Nothing is written without a descriptor. The FTP pages use
// it for their detail views too.
void WriteDescriptorReport(QTextEdit *AMemo, TUpdateDescriptor *ADescriptor, bool AClear);
