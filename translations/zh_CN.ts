<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>About</name>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TovoSoft</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>V01.00.00.03</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CTovoSoftMainWindow</name>
    <message>
        <source>Param Number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Param Value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Param Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1: Uu1 Under Voltage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2: OC1 OC on Acc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3: OC2 OC on Dec</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4: OC3 OC on Const Speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>5: Ou1 OV on Acc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>6: Ou2 OV on Dec</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>7: Ou3 OV on Const Speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>8: GF Short to Ground</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>9: SC Load Short</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>10: OH1 Heatsink OverHot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>11: OL1 Motor Overload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>12: OL2 Drive Overload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>13: EF0 Serial Comm Timeout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>14: EF1 External Trip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>15: SP1 Input Phase Loss</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>16: SPO Output Phase Loss</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>17: EEP EEPROM Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>18: CCF Keypad Timeout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>19: bCE Brake Unit Fault</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>20: PCE Param Copy Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>21: IDE Current Feedback Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>22: ECE Encoder Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>23: LC Fast Current Limit Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>24: EF2 Terminal Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>25: PIDE PID Feedback Loss</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>26: OLP2 Pre-Overload Fault</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1: UU Under Voltage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2: OLP2 Drive Overload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3: OH2 Heatsink Overhot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1

(caught in %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error of an unknown kind occurred.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommConfig</name>
    <message>
        <source>Comm Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Baudrate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopbits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timeout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>s</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DriveSetting</name>
    <message>
        <source>Drive Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DriveType</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drive Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Param Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Node Address</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Help</name>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;style type=&quot;text/css&quot;&gt;
p, li { white-space: pre-wrap; }
&lt;/style&gt;&lt;/head&gt;&lt;body style=&quot; font-family:&apos;SimSun&apos;; font-size:9pt; font-weight:400; font-style:normal;&quot;&gt;
&lt;p style=&quot; margin-top:18px; margin-bottom:12px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:xx-large; font-weight:600;&quot;&gt;Error code Mapping: &lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot;-qt-paragraph-type:empty; margin-top:12px; margin-bottom:12px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;br /&gt;&lt;/p&gt;
&lt;table border=&quot;1&quot; style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px;&quot; cellspacing=&quot;0&quot; cellpadding=&quot;2&quot;&gt;
&lt;tr&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:16px; margin-bottom:12px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:x-large; font-weight:600;&quot;&gt;Generic Error Code&lt;/span&gt;&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:16px; margin-bottom:12px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:x-large; font-weight:600;&quot;&gt;Modbus Error Code&lt;/span&gt;&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:16px; margin-bottom:12px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:x-large; font-weight:600;&quot;&gt;Error Message&lt;/span&gt;&lt;/p&gt;&lt;/td&gt;
&lt;/tr&gt;
&lt;tr&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;0&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;0&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;OK&lt;/p&gt;&lt;/td&gt;
&lt;/tr&gt;
&lt;tr&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;1&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;2&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Not Exist&lt;/p&gt;&lt;/td&gt;
&lt;/tr&gt;
&lt;tr&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;2&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;0x24&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Transmission&amp;nbsp;Error&lt;/p&gt;&lt;/td&gt;
&lt;/tr&gt;
&lt;tr&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;3&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;0x21&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Out&amp;nbsp;of&amp;nbsp;Range&lt;/p&gt;&lt;/td&gt;
&lt;/tr&gt;
&lt;tr&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;4&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;0x22&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Security&lt;/p&gt;&lt;/td&gt;
&lt;/tr&gt;
&lt;tr&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;5&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;0x23&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Operation&amp;nbsp;Not&amp;nbsp;Allowed&amp;nbsp;as&amp;nbsp;Improper&amp;nbsp;Status&lt;/p&gt;&lt;/td&gt;
&lt;/tr&gt;
&lt;tr&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;6&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;1&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Unknown&amp;nbsp;Request&lt;/p&gt;&lt;/td&gt;
&lt;/tr&gt;
&lt;tr&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;7&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;3&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Invalid&amp;nbsp;Request&lt;/p&gt;&lt;/td&gt;
&lt;/tr&gt;
&lt;tr&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;254(0xFE)&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Timeout&lt;/p&gt;&lt;/td&gt;
&lt;/tr&gt;
&lt;tr&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;255(0xFF)&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;/p&gt;&lt;/td&gt;
&lt;td&gt;&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Unknown&amp;nbsp;Error&lt;/p&gt;&lt;/td&gt;
&lt;/tr&gt;
&lt;/table&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>TovoSoft</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Idle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency Reference</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency Feedback/Output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output Voltage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DC Bus</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output Current</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ones</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tens</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hundreds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thousands</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Project</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parameter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comm Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language (Restart required)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New Project...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Project...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Project...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Project As...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close Project</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Drive...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt+A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove Drive...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt+C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drive Setting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set As Active</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set Drive As Active</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SaveParamsToFile...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LoadParamsToDrive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>English</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
