<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>About</name>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>TovoSoft</source>
        <translation>TovoSoft</translation>
    </message>
    <message>
        <source>V01.00.00.03</source>
        <translation>V01.00.00.03</translation>
    </message>
    <message>
        <source>Free software under the GNU General Public License, version 3 or any later version. It comes with no warranty.</source>
        <translation>本软件是自由软件，依据 GNU 通用公共许可证第 3 版或任何更新的版本发布，不提供任何担保。</translation>
    </message>
</context>
<context>
    <name>BackupFile</name>
    <message>
        <source>the %1 is empty</source>
        <translation>%1为空</translation>
    </message>
    <message>
        <source>the %1 &quot;%2&quot; is not a number</source>
        <translation>%1“%2”不是数字</translation>
    </message>
    <message>
        <source>menu 0 is the status menu, whose registers no backup holds</source>
        <translation>菜单 0 是状态菜单，备份中不会有它的寄存器</translation>
    </message>
    <message>
        <source>the menu %1 is outside 1 to 127</source>
        <translation>菜单 %1 超出 1 到 127 的范围</translation>
    </message>
    <message>
        <source>the parameter %1 is outside 0 to 255</source>
        <translation>参数 %1 超出 0 到 255 的范围</translation>
    </message>
    <message>
        <source>the value does not fit 16 bits (0x0 to 0xffff)</source>
        <translation>数值超出 16 位（0x0 到 0xffff）</translation>
    </message>
    <message>
        <source>no &apos;:&apos; between index and value</source>
        <translation>序号与数值之间没有“:”</translation>
    </message>
    <message>
        <source>no &apos;.&apos; between menu and parameter</source>
        <translation>菜单与参数之间没有“.”</translation>
    </message>
    <message>
        <source>menu number</source>
        <translation>菜单号</translation>
    </message>
    <message>
        <source>parameter number</source>
        <translation>参数号</translation>
    </message>
    <message>
        <source>value</source>
        <translation>数值</translation>
    </message>
    <message>
        <source>%1 is there a second time</source>
        <translation>%1 出现了第二次</translation>
    </message>
    <message>
        <source>line %1: %2</source>
        <translation>第 %1 行：%2</translation>
    </message>
    <message>
        <source>and %1 more lines</source>
        <translation>另有 %1 行</translation>
    </message>
    <message>
        <source>; </source>
        <translation>；</translation>
    </message>
</context>
<context>
    <name>CApplyCheck</name>
    <message>
        <source>The drive&apos;s database has no such parameter.</source>
        <translation>变频器的数据库中没有这个参数。</translation>
    </message>
    <message>
        <source>The side taken holds no value for it.</source>
        <translation>所取的一侧没有它的数值。</translation>
    </message>
    <message>
        <source>Read-only: it is never written.</source>
        <translation>只读：从不写入。</translation>
    </message>
    <message>
        <source>%1 does not fit its 16-bit register.</source>
        <translation>%1 超出其 16 位寄存器的范围。</translation>
    </message>
    <message>
        <source>%1 lies outside the limits %2 … %3.</source>
        <translation>%1 超出范围 %2 … %3。</translation>
    </message>
    <message>
        <source>%1 here would be %2 there (other decimal places); tick %3 as well.</source>
        <translation>此处的 %1 在目标处将成为 %2（小数位不同）；请同时勾选 %3。</translation>
    </message>
    <message>
        <source>Writable only while the drive is stopped.</source>
        <translation>只能在变频器停机时写入。</translation>
    </message>
    <message>
        <source>No difference.</source>
        <translation>没有差异。</translation>
    </message>
    <message>
        <source>Written and stored: %1</source>
        <translation>已写入并保存：%1</translation>
    </message>
    <message>
        <source>none</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Not written: %1 (%2)</source>
        <translation>未写入：%1（%2）</translation>
    </message>
    <message>
        <source>Not sent: %1</source>
        <translation>未发送：%1</translation>
    </message>
    <message>
        <source>The writes were cancelled.</source>
        <translation>写入已取消。</translation>
    </message>
    <message>
        <source>The writes stopped: %1</source>
        <translation>写入已中止：%1</translation>
    </message>
    <message>
        <source>The writes stopped: %1
%2 was being written and may have reached the drive: compare again to see what it holds.</source>
        <translation>写入已中止：%1
%2 正在写入，可能已到达变频器：请再次比较，查看变频器中的数值。</translation>
    </message>
    <message>
        <source>A value was not read: what it would replace is not known. Compare again.</source>
        <translation>有数值未读取：不知道它将替换什么。请重新比较。</translation>
    </message>
</context>
<context>
    <name>CBackgroundWork</name>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Cancelling…</source>
        <translation>正在取消…</translation>
    </message>
</context>
<context>
    <name>CBackupTarget</name>
    <message>
        <source>%1 was left as it was. No parameter was read, so nothing was saved.</source>
        <translation>%1 保持原样，未被改动。没有读到任何参数，因此没有保存任何内容。</translation>
    </message>
    <message numerus="yes">
        <source>%1 was left as it was. The %n parameters read were saved to %2.</source>
        <translation>
            <numerusform>%1 保持原样，未被改动。读到的 %n 个参数已保存到 %2。</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CChoiceList</name>
    <message>
        <source>%1 (no name)</source>
        <translation>%1（无名称）</translation>
    </message>
</context>
<context>
    <name>CCliDrives</name>
    <message>
        <source>There is no parameter database for type %1, version %2 (looked for %3).</source>
        <translation>没有型号 %1、版本 %2 的参数数据库（查找位置：%3）。</translation>
    </message>
    <message>
        <source>The parameter database %1 is broken: %2</source>
        <translation>参数数据库 %1 已损坏：%2</translation>
    </message>
    <message>
        <source>There is no parameter database for type %1 in %2.</source>
        <translation>%2 中没有型号 %1 的参数数据库。</translation>
    </message>
    <message>
        <source>Cannot read the project %1: %2</source>
        <translation>无法读取工程 %1：%2</translation>
    </message>
    <message>
        <source>The project %1 has no drive at node %2.</source>
        <translation>工程 %1 中没有节点 %2 的变频器。</translation>
    </message>
</context>
<context>
    <name>CCliLink</name>
    <message>
        <source>Cannot open the port %1: %2</source>
        <translation>无法打开端口 %1：%2</translation>
    </message>
    <message>
        <source>The port %1 failed: %2</source>
        <translation>端口 %1 出错：%2</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1：%2。</translation>
    </message>
    <message>
        <source>%1: node %2 refused: %3.</source>
        <translation>%1：节点 %2 拒绝了请求：%3。</translation>
    </message>
    <message>
        <source>node %1 did not answer, node %2 did: check the node address</source>
        <translation>节点 %1 没有应答，应答的是节点 %2：请检查节点地址</translation>
    </message>
    <message>
        <source>node %1: replies were garbled: check baud rate and parity</source>
        <translation>节点 %1：应答已损坏：请检查波特率和校验</translation>
    </message>
    <message>
        <source>node %1 does not answer on %2</source>
        <translation>节点 %1 在 %2 上没有应答</translation>
    </message>
    <message>
        <source>exception %1, %2</source>
        <translation>异常 %1，%2</translation>
    </message>
</context>
<context>
    <name>CCommConfig</name>
    <message>
        <source>Serial port</source>
        <translation>串口</translation>
    </message>
    <message>
        <source>Network gateway</source>
        <translation>网络网关</translation>
    </message>
    <message>
        <source>Modbus TCP</source>
        <translation>Modbus TCP</translation>
    </message>
    <message>
        <source>RTU over TCP</source>
        <translation>RTU over TCP（透传）</translation>
    </message>
</context>
<context>
    <name>CCommServer</name>
    <message>
        <source>Reading Error: </source>
        <translation>读取错误：</translation>
    </message>
    <message>
        <source>Writing Error: </source>
        <translation>写入错误：</translation>
    </message>
    <message>
        <source>Writing Error, Error Code: </source>
        <translation>写入错误，错误代码：</translation>
    </message>
    <message>
        <source>Comm Timeout, Check connection</source>
        <translation>通讯超时，请检查连接</translation>
    </message>
    <message>
        <source>Parameter Scanning Error:</source>
        <translation>参数扫描错误：</translation>
    </message>
    <message>
        <source>Parameters Saved!</source>
        <translation>参数已保存！</translation>
    </message>
    <message>
        <source>
Successed:</source>
        <translation>
成功：</translation>
    </message>
    <message>
        <source>
Failed:</source>
        <translation>
失败：</translation>
    </message>
    <message>
        <source>
Skipped:</source>
        <translation>
跳过：</translation>
    </message>
    <message>
        <source>
Check log file for more infomation</source>
        <translation>
详细信息请查看日志文件</translation>
    </message>
    <message>
        <source>Parameter Saving exception:</source>
        <translation>保存参数时出现异常：</translation>
    </message>
    <message>
        <source>Parameter Loaded!</source>
        <translation>参数已下载！</translation>
    </message>
    <message>
        <source>
Faied:</source>
        <translation>
失败：</translation>
    </message>
    <message>
        <source>Parameter Loading exception:</source>
        <translation>下载参数时出现异常：</translation>
    </message>
    <message>
        <source>Backup cancelled!</source>
        <translation>备份已取消！</translation>
    </message>
    <message>
        <source>Restore cancelled!</source>
        <translation>恢复已取消！</translation>
    </message>
    <message>
        <source>
The records after the cancel were not written.</source>
        <translation>
取消之后的记录没有写入。</translation>
    </message>
    <message>
        <source>Parameter writing exception:</source>
        <translation>写入参数时出现异常：</translation>
    </message>
    <message>
        <source>Reading it back failed: %1. What the drive holds is not known; check the line.</source>
        <translation>回读失败：%1。变频器中的值未知；请检查线路。</translation>
    </message>
    <message>
        <source>Reading it back was refused (%1). What the drive holds is not known.</source>
        <translation>回读被拒绝（%1）。变频器中的值未知。</translation>
    </message>
    <message>
        <source>Read back: the drive holds %1: the value was stored.</source>
        <translation>回读：变频器中为 %1：该值已保存。</translation>
    </message>
    <message>
        <source>Read back: the drive still holds %1: %2 was not stored.</source>
        <translation>回读：变频器中仍为 %1：%2 未保存。</translation>
    </message>
    <message>
        <source>Read back: the drive holds %1, not the %2 sent.</source>
        <translation>回读：变频器中为 %1，而不是发送的 %2。</translation>
    </message>
    <message>
        <source>Reading it back got no answer either: what the drive holds is not known. Check the line; the table shows the value again once the drive answers.</source>
        <translation>回读也没有应答：变频器中的值未知。请检查线路；变频器应答后表格会再次显示该值。</translation>
    </message>
    <message>
        <source>%1 of %2 records were written and stored before the error; the rest were not sent.</source>
        <translation>出错前，%2 条记录中已写入并保存 %1 条；其余记录未发送。</translation>
    </message>
    <message>
        <source>Nothing was written: this connection is read-only, because the drive on the line does not fit the project&apos;s parameter database. Disconnect, and connect with the database that fits the drive.</source>
        <translation>未写入任何值：此连接为只读，因为线路上的变频器与工程的参数数据库不符。请断开连接，并使用与该变频器相符的数据库重新连接。</translation>
    </message>
    <message>
        <source>Restore incomplete: %1 of %2 records failed!</source>
        <translation>恢复未完成：%2 条记录中有 %1 条失败！</translation>
    </message>
</context>
<context>
    <name>CCommissioningReport</name>
    <message>
        <source> s</source>
        <translation> 秒</translation>
    </message>
    <message>
        <source>none</source>
        <translation>无</translation>
    </message>
    <message>
        <source>%1, %2 baud, %3 data bits, parity %4, %5 stop bits, timeout %6</source>
        <translation>%1，%2 波特，%3 数据位，校验 %4，%5 停止位，超时 %6</translation>
    </message>
    <message>
        <source>no port</source>
        <translation>无端口</translation>
    </message>
    <message>
        <source>Type: %1, version %2, node %3</source>
        <translation>型号：%1，版本 %2，节点 %3</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>编号</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>数值</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>默认值</translation>
    </message>
    <message>
        <source>Every parameter holds its default.</source>
        <translation>所有参数均为默认值。</translation>
    </message>
    <message>
        <source>Commissioning report</source>
        <translation>调试报告</translation>
    </message>
    <message>
        <source>(not saved)</source>
        <translation>（未保存）</translation>
    </message>
    <message>
        <source>Project file: %1</source>
        <translation>工程文件：%1</translation>
    </message>
    <message>
        <source>Date: %1</source>
        <translation>日期：%1</translation>
    </message>
    <message>
        <source>Port: %1</source>
        <translation>端口：%1</translation>
    </message>
    <message>
        <source>Shown: every parameter</source>
        <translation>内容：全部参数</translation>
    </message>
    <message>
        <source>Shown: the parameters that differ from their default</source>
        <translation>内容：与默认值不同的参数</translation>
    </message>
    <message>
        <source>Values: read from the drive at %1</source>
        <translation>参数值：于 %1 从变频器读取</translation>
    </message>
    <message>
        <source>Values: the project&apos;s values, not read from the drive</source>
        <translation>参数值：工程中的数值，未从变频器读取</translation>
    </message>
    <message>
        <source>(not read)</source>
        <translation>（未读取）</translation>
    </message>
</context>
<context>
    <name>CCompareDialog</name>
    <message>
        <source>%1 (%2, version %3, node %4)</source>
        <translation>%1（%2，版本 %3，节点 %4）</translation>
    </message>
    <message>
        <source>All parameters</source>
        <translation>全部参数</translation>
    </message>
    <message>
        <source>Differing</source>
        <translation>不同</translation>
    </message>
    <message>
        <source>Only in A</source>
        <translation>仅在 A 中</translation>
    </message>
    <message>
        <source>Only in B</source>
        <translation>仅在 B 中</translation>
    </message>
    <message>
        <source>Drive (read now)</source>
        <translation>变频器（立即读取）</translation>
    </message>
    <message>
        <source>Project values</source>
        <translation>工程中的数值</translation>
    </message>
    <message>
        <source>Database defaults</source>
        <translation>数据库默认值</translation>
    </message>
    <message>
        <source>Backup file (*.par)…</source>
        <translation>备份文件 (*.par)…</translation>
    </message>
    <message>
        <source>Project values of %1</source>
        <translation>%1 在工程中的数值</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>（无）</translation>
    </message>
    <message>
        <source>Shown %1 of %2; differing %3, only in A %4, only in B %5</source>
        <translation>显示 %1 / %2；不同 %3，仅在 A 中 %4，仅在 B 中 %5</translation>
    </message>
    <message>
        <source>To the drive: </source>
        <translation>写入变频器：</translation>
    </message>
    <message>
        <source>Into the project: </source>
        <translation>采用到工程：</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>可以</translation>
    </message>
    <message numerus="yes">
        <source>; %n value(s) of read-only, status or hidden parameters not compared</source>
        <translation>
            <numerusform>；%n 个只读、状态或隐藏参数的数值未参与比较</numerusform>
        </translation>
    </message>
    <message>
        <source>Nothing was applied; these ticked values cannot be applied now:
%1</source>
        <translation>未应用任何数值；以下勾选的数值现在无法应用：
%1</translation>
    </message>
    <message>
        <source>Drive (read %1)</source>
        <translation>变频器（%1 读取）</translation>
    </message>
    <message>
        <source>Value A</source>
        <translation>数值 A</translation>
    </message>
    <message>
        <source>Value B</source>
        <translation>数值 B</translation>
    </message>
    <message>
        <source>Apply to drive…</source>
        <translation>应用到变频器…</translation>
    </message>
    <message>
        <source>Write “%1” to the drive…</source>
        <translation>将“%1”写入变频器…</translation>
    </message>
    <message>
        <source>Take into project</source>
        <translation>采用到工程</translation>
    </message>
    <message>
        <source>Take “%1” into the project</source>
        <translation>将“%1”采用到工程</translation>
    </message>
    <message numerus="yes">
        <source>; %n not read</source>
        <translation>
            <numerusform>；%n 个未读取</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CDrive</name>
    <message>
        <source>%1, parameter version %2, node %3</source>
        <translation>%1，参数版本 %2，节点 %3</translation>
    </message>
</context>
<context>
    <name>CDriveSetting</name>
    <message>
        <source>Node address %1 is outside %2 to %3: choose another one.</source>
        <translation>节点地址 %1 不在 %2 到 %3 之间：请另选一个。</translation>
    </message>
</context>
<context>
    <name>CParamRow</name>
    <message>
        <source>not read (%1)</source>
        <translation>未读取（%1）</translation>
    </message>
</context>
<context>
    <name>CParamSet</name>
    <message>
        <source>no reply</source>
        <translation>无应答</translation>
    </message>
    <message>
        <source>garbled reply</source>
        <translation>应答有误</translation>
    </message>
    <message>
        <source>refused: %1</source>
        <translation>被拒绝：%1</translation>
    </message>
</context>
<context>
    <name>CPlantTile</name>
    <message>
        <source>Node %1 · %2</source>
        <translation>节点 %1 · %2</translation>
    </message>
</context>
<context>
    <name>CPlantView</name>
    <message>
        <source>Set As Active</source>
        <translation>设为当前</translation>
    </message>
    <message>
        <source>Drive Setting</source>
        <translation>变频器设置</translation>
    </message>
    <message>
        <source>Add to trend</source>
        <translation>添加到趋势</translation>
    </message>
</context>
<context>
    <name>CScanDialog</name>
    <message>
        <source>a silent line takes %1 s</source>
        <translation>无应答时需要 %1 秒</translation>
    </message>
    <message>
        <source>Tick at least one baud rate and one parity.</source>
        <translation>请至少勾选一个波特率和一种校验方式。</translation>
    </message>
    <message>
        <source>The first node must not be above the last one.</source>
        <translation>起始节点地址不能大于结束节点地址。</translation>
    </message>
    <message>
        <source>The scan was cancelled before it found anything.</source>
        <translation>扫描在找到任何变频器之前已取消。</translation>
    </message>
    <message>
        <source>refused the probe (exception %1)</source>
        <translation>拒绝了探测请求（异常码 %1）</translation>
    </message>
    <message>
        <source>; a drive of the project has this node</source>
        <translation>；工程中已有使用此节点地址的变频器</translation>
    </message>
    <message>
        <source>No drive answered. Check the wiring, the port and the scanned settings.</source>
        <translation>没有变频器应答。请检查接线、串口和扫描的设置。</translation>
    </message>
    <message numerus="yes">
        <source>%n drive(s) found.</source>
        <translation>
            <numerusform>找到 %n 个变频器。</numerusform>
        </translation>
    </message>
    <message>
        <source>; added</source>
        <translation>；已添加</translation>
    </message>
    <message numerus="yes">
        <source>%n drive(s) added to the project.</source>
        <translation>
            <numerusform>已向工程添加 %n 个变频器。</numerusform>
        </translation>
    </message>
    <message>
        <source>The port now uses %1 baud, parity %2, %3 stop bit(s).</source>
        <translation>串口现在使用 %1 波特率，校验 %2，%3 位停止位。</translation>
    </message>
    <message>
        <source>The drive answered at each of these line settings; choose the one to use.</source>
        <translation>变频器在以下每种线路设置下都有应答；请选择要使用的设置。</translation>
    </message>
    <message>
        <source>The drives&apos; identity will not be read: %1</source>
        <translation>不会读取变频器的身份：%1</translation>
    </message>
    <message>
        <source>not checked</source>
        <translation>未检查</translation>
    </message>
    <message>
        <source>not read</source>
        <translation>未读取</translation>
    </message>
    <message>
        <source>no answer to the identity reads</source>
        <translation>身份读取无应答</translation>
    </message>
    <message>
        <source>refused the identity reads (%1)</source>
        <translation>拒绝了身份读取（%1）</translation>
    </message>
    <message>
        <source>product %1, firmware %2: no installed database fits</source>
        <translation>产品号 %1，固件版本 %2：没有相符的已安装数据库</translation>
    </message>
    <message>
        <source>%1, firmware %2, database V%3</source>
        <translation>%1，固件版本 %2，数据库 V%3</translation>
    </message>
    <message>
        <source>answered: value %1 of %2</source>
        <translation>已应答：%2 的值为 %1</translation>
    </message>
</context>
<context>
    <name>CTovoCtl</name>
    <message>
        <source>%1 must be a whole number from %2 to %3, not &quot;%4&quot;.</source>
        <translation>%1必须是 %2 到 %3 之间的整数，而不是“%4”。</translation>
    </message>
    <message>
        <source>&lt;node&gt; &lt;file.par&gt;</source>
        <translation>&lt;节点&gt; &lt;文件.par&gt;</translation>
    </message>
    <message>
        <source>&lt;node&gt; &lt;file.par&gt;|defaults|project</source>
        <translation>&lt;节点&gt; &lt;文件.par&gt;|defaults|project</translation>
    </message>
    <message>
        <source>Reads the drive and compares it with a parameter file, the database defaults or the project&apos;s values (--project); prints the differences (--all: every parameter). Exit status 7 when they differ.</source>
        <translation>读取变频器，并与参数文件、数据库默认值或工程中的数值（--project）比较；输出差异（--all：全部参数）。有差异时退出状态为 7。</translation>
    </message>
    <message>
        <source>Finds the drives that answer on the port (--port): probes every node of the range at every baud rate and parity of the lists, and prints the node, the line settings and what answered.</source>
        <translation>查找在端口（--port）上应答的变频器：以列表中的每个波特率和校验探测范围内的每个节点，并输出节点、线路设置和应答内容。</translation>
    </message>
    <message>
        <source>Shows this help, or a command&apos;s with the command.</source>
        <translation>显示本帮助；与命令一起使用时显示该命令的帮助。</translation>
    </message>
    <message>
        <source>name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Baud rate (default 9600).</source>
        <translation>波特率（默认 9600）。</translation>
    </message>
    <message>
        <source>rate</source>
        <translation>波特率</translation>
    </message>
    <message>
        <source>Stop bits: 1 or 2 (default 1).</source>
        <translation>停止位：1 或 2（默认 1）。</translation>
    </message>
    <message>
        <source>bits</source>
        <translation>位数</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>秒</translation>
    </message>
    <message>
        <source>type</source>
        <translation>型号</translation>
    </message>
    <message>
        <source>number</source>
        <translation>编号</translation>
    </message>
    <message>
        <source>Takes the port settings and the drive at the node from a project file.</source>
        <translation>从工程文件中取端口设置和该节点的变频器。</translation>
    </message>
    <message>
        <source>file.dpj</source>
        <translation>文件.dpj</translation>
    </message>
    <message>
        <source>Prints machine-readable JSON instead of text.</source>
        <translation>输出供程序读取的 JSON，而不是文本。</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>毫秒</translation>
    </message>
    <message>
        <source>n</source>
        <translation>次数</translation>
    </message>
    <message>
        <source>list</source>
        <translation>列表</translation>
    </message>
    <message>
        <source>node</source>
        <translation>节点</translation>
    </message>
    <message>
        <source>Appends the transfers&apos; log lines to this file instead of standard error.</source>
        <translation>将传输的日志行追加到此文件，而不是输出到标准错误。</translation>
    </message>
    <message>
        <source>file</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>Reads, writes, backs up, restores, compares and watches Tovo drives over Modbus RTU, and finds them on a line.</source>
        <translation>通过 Modbus RTU 读取、写入、备份、恢复、比较和监视 Tovo 变频器，并在线路上查找变频器。</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>命令：</translation>
    </message>
    <message>
        <source>No command given; &quot;tovoctl --help&quot; lists them.</source>
        <translation>没有给出命令；“tovoctl --help”会列出所有命令。</translation>
    </message>
    <message>
        <source>Unknown command &quot;%1&quot;; &quot;tovoctl --help&quot; lists them.</source>
        <translation>未知命令“%1”；“tovoctl --help”会列出所有命令。</translation>
    </message>
    <message>
        <source>Usage: tovoctl %1 %2</source>
        <translation>用法：tovoctl %1 %2</translation>
    </message>
    <message>
        <source>Unexpected error: %1</source>
        <translation>意外错误：%1</translation>
    </message>
    <message>
        <source>The node address</source>
        <translation>节点地址</translation>
    </message>
    <message>
        <source>%1 has no parameter %2.</source>
        <translation>%1 没有参数 %2。</translation>
    </message>
    <message>
        <source>No port given: use --port (or --project).</source>
        <translation>没有给出端口：请使用 --port（或 --project）。</translation>
    </message>
    <message>
        <source>The baud rate</source>
        <translation>波特率</translation>
    </message>
    <message>
        <source>The baud rate %1 is not supported here.</source>
        <translation>此处不支持波特率 %1。</translation>
    </message>
    <message>
        <source>The number of stop bits</source>
        <translation>停止位数</translation>
    </message>
    <message>
        <source>The timeout must be a number of seconds above 0 and at most 99.99, not &quot;%1&quot;.</source>
        <translation>超时必须是大于 0 且不超过 99.99 的秒数，而不是“%1”。</translation>
    </message>
    <message>
        <source>The version</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>The database of %1 has no parameter to probe the node with.</source>
        <translation>%1 的数据库中没有可用于探测节点的参数。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no &lt;param&gt;=&lt;value&gt;.</source>
        <translation>“%1”不是 &lt;参数&gt;=&lt;数值&gt; 的形式。</translation>
    </message>
    <message>
        <source>%1 is read-only.</source>
        <translation>%1 是只读参数。</translation>
    </message>
    <message>
        <source>The values after it were not written.</source>
        <translation>其后的数值没有写入。</translation>
    </message>
    <message>
        <source>%1 written and stored.</source>
        <translation>%1 已写入并保存。</translation>
    </message>
    <message>
        <source>%1 written, not stored.</source>
        <translation>%1 已写入，未保存。</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
    <message>
        <source>defaults</source>
        <translation>默认值</translation>
    </message>
    <message>
        <source>compare ... project needs --project.</source>
        <translation>compare ... project 需要 --project。</translation>
    </message>
    <message>
        <source>project</source>
        <translation>工程</translation>
    </message>
    <message>
        <source>%1 parameters could not be read from node %2.</source>
        <translation>有 %1 个参数无法从节点 %2 读取。</translation>
    </message>
    <message>
        <source>node %1</source>
        <translation>节点 %1</translation>
    </message>
    <message>
        <source>%1 the same, %2 different.</source>
        <translation>%1 个相同，%2 个不同。</translation>
    </message>
    <message>
        <source>Node %1 and %2 differ in %3 parameters.</source>
        <translation>节点 %1 与 %2 有 %3 个参数不同。</translation>
    </message>
    <message>
        <source>The period</source>
        <translation>周期</translation>
    </message>
    <message>
        <source>The count</source>
        <translation>次数</translation>
    </message>
    <message>
        <source>A baud rate</source>
        <translation>波特率</translation>
    </message>
    <message>
        <source>The node timeout</source>
        <translation>节点超时</translation>
    </message>
    <message>
        <source>This scan cannot be made: %1</source>
        <translation>无法进行此扫描：%1</translation>
    </message>
    <message>
        <source>scan takes the port from --port, not from a project.</source>
        <translation>scan 从 --port 取端口，而不是从工程中取。</translation>
    </message>
    <message>
        <source>Scanning: %1 % (%2 of %3 probes)</source>
        <translation>正在扫描：%1 %（已探测 %2 / %3）</translation>
    </message>
    <message>
        <source>node %1  %2  refused the probe (exception 0x%3)</source>
        <translation>节点 %1  %2  拒绝了探测（异常 0x%3）</translation>
    </message>
    <message>
        <source>node %1  %2  answered (value %3)</source>
        <translation>节点 %1  %2  已应答（数值 %3）</translation>
    </message>
    <message>
        <source>No drive answered on %1.</source>
        <translation>%1 上没有变频器应答。</translation>
    </message>
    <message>
        <source>%1 drives found.</source>
        <translation>找到 %1 台变频器。</translation>
    </message>
    <message>
        <source>Backup of node %1: %2 parameters read, %3 failed, %4 not read.</source>
        <translation>节点 %1 的备份：已读取 %2 个参数，%3 个失败，%4 个未读取。</translation>
    </message>
    <message>
        <source>Restore of node %1: %2 of %3 records written and stored, %4 failed, %5 not sent.</source>
        <translation>节点 %1 的恢复：%3 条记录中已写入并保存 %2 条，%4 条失败，%5 条未发送。</translation>
    </message>
    <message>
        <source>%1 is no parameter file, nothing was sent: %2</source>
        <translation>%1 不是参数文件，未发送任何内容：%2</translation>
    </message>
    <message>
        <source>%1 line %2</source>
        <translation>%1 第 %2 行</translation>
    </message>
    <message>
        <source>%1: the record %2 names no parameter of %3 V%4; nothing was sent.</source>
        <translation>%1：记录 %2 不是 %3 V%4 的参数；未发送任何内容。</translation>
    </message>
    <message>
        <source>%1: the record %2 is for the read-only %3; nothing was sent.</source>
        <translation>%1：记录 %2 对应只读参数 %3；未发送任何内容。</translation>
    </message>
    <message>
        <source>%1: the record %2 holds %3 for %4, outside its limits %5; nothing was sent.</source>
        <translation>%1：记录 %2 中 %4 的数值 %3 超出其范围 %5；未发送任何内容。</translation>
    </message>
    <message>
        <source>Interrupted: %1 of %2 values written, the rest not sent.</source>
        <translation>已中断：%2 个数值中已写入 %1 个，其余未发送。</translation>
    </message>
    <message>
        <source>%1=%2 comes before %3, which changes its decimal places: the drive would then show %4. Give %3 first. Nothing was sent.</source>
        <translation>%1=%2 位于 %3 之前，而 %3 会改变它的小数位：变频器随后将显示 %4。请把 %3 放在前面。未发送任何内容。</translation>
    </message>
    <message>
        <source>&lt;node&gt;</source>
        <translation>&lt;节点&gt;</translation>
    </message>
    <message>
        <source>Reads the product number and firmware the drive reports (reads only) and prints its type and the installed databases that fit it.</source>
        <translation>读取变频器报告的产品号和固件版本（只读），并打印其型号以及与之相符的已安装数据库。</translation>
    </message>
    <message>
        <source>Drive type whose database gives names, units and limits (default: the type whose database fits the identity the drive reports).</source>
        <translation>变频器型号，其数据库提供名称、单位和范围（默认：数据库与变频器报告的身份相符的型号）。</translation>
    </message>
    <message>
        <source>Database version of the type (default: the newest that fits the drive).</source>
        <translation>该型号的数据库版本（默认：与变频器相符的最新版本）。</translation>
    </message>
    <message>
        <source>Go on when the drive is not one the database given fits (write, restore, compare), or no installed database fits it.</source>
        <translation>变频器与给定的数据库不符（write、restore、compare）或没有相符的已安装数据库时仍继续执行。</translation>
    </message>
    <message>
        <source>The parameter database %1 is broken: %2</source>
        <translation>参数数据库 %1 已损坏：%2</translation>
    </message>
    <message>
        <source>product %1, firmware %2</source>
        <translation>产品号 %1，固件版本 %2</translation>
    </message>
    <message>
        <source>no identity (the drive refused the reads)</source>
        <translation>无身份信息（变频器拒绝了读取）</translation>
    </message>
    <message>
        <source>Node %1 reports %2; no installed parameter database fits it. Using %3 (--ignore-identity).</source>
        <translation>节点 %1 报告 %2；没有已安装的参数数据库与之相符。使用 %3（--ignore-identity）。</translation>
    </message>
    <message>
        <source>Node %1 reports %2: using the database %3.</source>
        <translation>节点 %1 报告 %2：使用数据库 %3。</translation>
    </message>
    <message>
        <source>The database %1 names no identity registers: identity not checked.</source>
        <translation>数据库 %1 未指定身份寄存器：未检查身份。</translation>
    </message>
    <message>
        <source>Node %1 reports %2, but the database %3 is for %4.</source>
        <translation>节点 %1 报告 %2，但数据库 %3 适用于 %4。</translation>
    </message>
    <message>
        <source>Names, units and limits may not be this drive&apos;s.</source>
        <translation>名称、单位和范围可能不属于此变频器。</translation>
    </message>
    <message>
        <source>Nothing was written. &quot;tovoctl identify %1&quot; names the database that fits; --ignore-identity goes on all the same.</source>
        <translation>未写入任何内容。“tovoctl identify %1”可列出相符的数据库；--ignore-identity 可强制继续。</translation>
    </message>
    <message>
        <source>Going on all the same (--ignore-identity).</source>
        <translation>仍然继续（--ignore-identity）。</translation>
    </message>
    <message>
        <source>No installed parameter database names identity registers: identity not checked.</source>
        <translation>没有已安装的参数数据库指定身份寄存器：未检查身份。</translation>
    </message>
    <message>
        <source>Node %1 refused the identity reads (%2): it does not report an identity there.</source>
        <translation>节点 %1 拒绝了身份读取（%2）：它在该处不报告身份。</translation>
    </message>
    <message>
        <source>Node %1: %2, product %3, firmware %4</source>
        <translation>节点 %1：%2，产品号 %3，固件版本 %4</translation>
    </message>
    <message>
        <source>unknown type</source>
        <translation>未知型号</translation>
    </message>
    <message>
        <source>Database: no installed database fits.</source>
        <translation>数据库：没有相符的已安装数据库。</translation>
    </message>
    <message>
        <source>Database: %1</source>
        <translation>数据库：%1</translation>
    </message>
    <message>
        <source>%1: identity not checked (no identity table).</source>
        <translation>%1：未检查身份（无身份表）。</translation>
    </message>
    <message>
        <source>%1: fits.</source>
        <translation>%1：相符。</translation>
    </message>
    <message>
        <source>%1: does not fit.</source>
        <translation>%1：不相符。</translation>
    </message>
    <message>
        <source>The drives&apos; identity will not be read: %1</source>
        <translation>不会读取变频器的身份：%1</translation>
    </message>
    <message>
        <source>product %1, firmware %2, database %3</source>
        <translation>产品号 %1，固件版本 %2，数据库 %3</translation>
    </message>
    <message>
        <source>none fits</source>
        <translation>无相符</translation>
    </message>
    <message>
        <source>identity not read (%1)</source>
        <translation>未读取身份（%1）</translation>
    </message>
    <message>
        <source>identity not read</source>
        <translation>未读取身份</translation>
    </message>
    <message>
        <source>identity not checked</source>
        <translation>未检查身份</translation>
    </message>
    <message>
        <source>Serial port device (e.g. /dev/ttyUSB0, COM3), or a network gateway: tcp://host:502 (Modbus TCP) or rtu+tcp://host:4001 (RTU over TCP).</source>
        <translation>串口设备（例如 /dev/ttyUSB0、COM3），或网络网关：tcp://host:502（Modbus TCP）或 rtu+tcp://host:4001（RTU over TCP）。</translation>
    </message>
    <message>
        <source>&lt;node&gt; &lt;param&gt;|&lt;register&gt;...</source>
        <translation>&lt;节点&gt; &lt;参数&gt;|&lt;寄存器&gt;...</translation>
    </message>
    <message>
        <source>Reads parameters or raw registers.</source>
        <translation>读取参数或原始寄存器。</translation>
    </message>
    <message>
        <source>Reads parameters (by table number, e.g. F0.03) and prints them in the table&apos;s units. A register given as on the wire (0x0103, or decimal) is read raw, bypassing the database: its 16-bit value, --count registers from there.</source>
        <translation>读取参数（按功能码，例如 F0.03），并以参数表的单位打印。按通讯地址给出的寄存器（0x0103，或十进制）按原始值读取，不经过数据库：打印其 16 位数值，--count 指定从该处起读取的寄存器个数。</translation>
    </message>
    <message>
        <source>&lt;node&gt; &lt;param&gt;=&lt;value&gt;|&lt;register&gt;=&lt;value&gt;...</source>
        <translation>&lt;节点&gt; &lt;参数&gt;=&lt;数值&gt;|&lt;寄存器&gt;=&lt;数值&gt;...</translation>
    </message>
    <message>
        <source>Writes parameters or raw registers.</source>
        <translation>写入参数或原始寄存器。</translation>
    </message>
    <message>
        <source>Writes parameters in the table&apos;s units and stores them in the drive&apos;s memory (--no-store: only until the drive is switched off). A parameter with named values also takes a name, in English or Chinese, in any case, or the start of only one name. Every value is checked against the database before anything is sent. A register given as on the wire (0x0103=0x1194) is written raw, bypassing the database&apos;s checks, and not stored; a register with the store bit (0x8000) is refused unless --store-bit.</source>
        <translation>以参数表的单位写入参数，并保存到变频器的存储器中（--no-store：只保持到变频器断电）。有命名取值的参数也接受名称：英文或中文、不分大小写，或只属于一个名称的开头部分。发送之前，每个数值都按数据库检查。按通讯地址给出的寄存器（0x0103=0x1194）按原始值写入，不经过数据库的检查，也不保存；带保存位（0x8000）的寄存器会被拒绝，除非给出 --store-bit。</translation>
    </message>
    <message>
        <source>Reads every writable parameter into a parameter file.</source>
        <translation>把所有可写参数读入参数文件。</translation>
    </message>
    <message>
        <source>Reads every parameter that is not read-only into a parameter file, as the window&apos;s backup does (--verbose: names the read-only ones it skips).</source>
        <translation>像窗口的备份一样，把所有非只读参数读入参数文件（--verbose：列出跳过的只读参数）。</translation>
    </message>
    <message>
        <source>Writes a parameter file to the drive.</source>
        <translation>把参数文件写入变频器。</translation>
    </message>
    <message>
        <source>Writes every record of a parameter file to the drive and stores it, as the window&apos;s restore does. The whole file is checked against the database first. The summary goes to standard output, errors to standard error.</source>
        <translation>像窗口的恢复一样，把参数文件的每条记录写入变频器并保存。先按数据库检查整个文件。汇总输出到标准输出，错误输出到标准错误。</translation>
    </message>
    <message>
        <source>Compares the drive with a file, the defaults or the project.</source>
        <translation>将变频器与文件、默认值或工程进行比较。</translation>
    </message>
    <message>
        <source>Finds the drives on the port.</source>
        <translation>查找端口上的变频器。</translation>
    </message>
    <message>
        <source>Prints the status values every period.</source>
        <translation>每个周期打印状态值。</translation>
    </message>
    <message>
        <source>Reads what the drive reports about itself.</source>
        <translation>读取变频器报告的自身信息。</translation>
    </message>
    <message>
        <source>Shows the program&apos;s version.</source>
        <translation>显示程序的版本。</translation>
    </message>
    <message>
        <source>Parity: none, even or odd (N, E, O; also M, S); default E, as the drive&apos;s 8-E-1.</source>
        <translation>校验：none、even 或 odd（N、E、O；也可 M、S）；默认 E，与变频器的 8-E-1 相同。</translation>
    </message>
    <message>
        <source>parity</source>
        <translation>校验</translation>
    </message>
    <message>
        <source>Reply timeout per attempt in seconds (default 0.1 at 9600 baud, longer at lower rates as the frames take longer).</source>
        <translation>每次尝试的应答超时，单位为秒（9600 波特时默认 0.1；波特率越低，帧在线路上越久，超时也越长）。</translation>
    </message>
    <message>
        <source>Prints every frame sent (-&gt;) and received (&lt;-) in hexadecimal with its time on standard error; backup also names the read-only parameters it skips.</source>
        <translation>在标准错误上以十六进制打印每个发送（-&gt;）和接收（&lt;-）的帧及其时间；备份还会列出跳过的只读参数。</translation>
    </message>
    <message>
        <source>The drive keeps the values only until it is switched off.</source>
        <translation>变频器只保持这些数值到断电为止。</translation>
    </message>
    <message>
        <source>Allows raw registers with the store bit (0x8000): the drive keeps such a value after it is switched off.</source>
        <translation>允许带保存位（0x8000）的原始寄存器：变频器断电后仍保持该数值。</translation>
    </message>
    <message>
        <source>Lists the parameters that are the same too.</source>
        <translation>也列出相同的参数。</translation>
    </message>
    <message>
        <source>Milliseconds between samples (default 1000).</source>
        <translation>两次采样之间的毫秒数（默认 1000）。</translation>
    </message>
    <message>
        <source>monitor: stops after this many samples (default: never); read: registers from a raw register on (default 1).</source>
        <translation>monitor：采样这么多次后停止（默认：不停止）；read：从原始寄存器起读取的寄存器个数（默认 1）。</translation>
    </message>
    <message>
        <source>Baud rates to try, separated by commas (default: all the settings offer).</source>
        <translation>要尝试的波特率，用逗号分隔（默认：设置中提供的全部）。</translation>
    </message>
    <message>
        <source>Parities to try, separated by commas (default: N,E,O).</source>
        <translation>要尝试的校验，用逗号分隔（默认：N,E,O）。</translation>
    </message>
    <message>
        <source>First node address (default 1).</source>
        <translation>起始节点地址（默认 1）。</translation>
    </message>
    <message>
        <source>Last node address (default 247).</source>
        <translation>结束节点地址（默认 247）。</translation>
    </message>
    <message>
        <source>Milliseconds to wait for each node at 9600 baud (default 50).</source>
        <translation>9600 波特时等待每个节点的毫秒数（默认 50）。</translation>
    </message>
    <message>
        <source>Usage: tovoctl [options] &lt;command&gt; [arguments]</source>
        <translation>用法：tovoctl [选项] &lt;命令&gt; [参数]</translation>
    </message>
    <message>
        <source>Global options:</source>
        <translation>全局选项：</translation>
    </message>
    <message>
        <source>&quot;tovoctl &lt;command&gt; --help&quot; describes a command, its options and examples.</source>
        <translation>“tovoctl &lt;命令&gt; --help”说明一个命令、它的选项和示例。</translation>
    </message>
    <message>
        <source>Exit status: 0 done, 1 unexpected error, 2 usage, 3 port, 4 no reply, 5 refused, 6 file, 7 compare found differences, 8 the drive is not one the database fits, 130 interrupted (Ctrl+C).</source>
        <translation>退出状态：0 完成，1 意外错误，2 用法，3 端口，4 无应答，5 被拒绝，6 文件，7 比较发现差异，8 变频器与数据库不符，130 被中断（Ctrl+C）。</translation>
    </message>
    <message>
        <source>Usage: tovoctl [options] %1</source>
        <translation>用法：tovoctl [选项] %1</translation>
    </message>
    <message>
        <source>Options of %1:</source>
        <translation>%1 的选项：</translation>
    </message>
    <message>
        <source>Examples:</source>
        <translation>示例：</translation>
    </message>
    <message>
        <source>--project gives the drive&apos;s type and version: leave out --type and --db-version.</source>
        <translation>--project 已给出变频器的型号和版本：请省略 --type 和 --db-version。</translation>
    </message>
    <message>
        <source>%1: %2 baud, 8%3%4, timeout %5 s per attempt.</source>
        <translation>%1：%2 波特，8%3%4，每次尝试超时 %5 秒。</translation>
    </message>
    <message>
        <source>none</source>
        <translation>无</translation>
    </message>
    <message>
        <source>%1 The values that follow it are shown with the database&apos;s decimal places.</source>
        <translation>%1 随它变化的数值按数据库的小数位显示。</translation>
    </message>
    <message>
        <source>The parity must be none, even or odd (N, E, O; also M, S), not &quot;%1&quot;.</source>
        <translation>校验必须是 none、even 或 odd（N、E、O；也可 M、S），而不是“%1”。</translation>
    </message>
    <message>
        <source>Node %1 reports %2; no installed parameter database fits it. Nothing was written. Give --type and --db-version with --ignore-identity to use a database all the same.</source>
        <translation>节点 %1 报告 %2；没有已安装的参数数据库与之相符。没有写入任何内容。如仍要使用某个数据库，请同时给出 --type、--db-version 和 --ignore-identity。</translation>
    </message>
    <message>
        <source>A register</source>
        <translation>寄存器</translation>
    </message>
    <message>
        <source>%1 has the store bit (0x8000), which a read does not take: read %2.</source>
        <translation>%1 带有保存位（0x8000），读取不接受保存位：请读取 %2。</translation>
    </message>
    <message>
        <source>%1 registers from %2 run into the store bit (0x8000).</source>
        <translation>从 %2 起的 %1 个寄存器会超出到保存位（0x8000）。</translation>
    </message>
    <message>
        <source>Raw registers: read as they are, bypassing the database (no names, units or decimal places).</source>
        <translation>原始寄存器：按原样读取，不经过数据库（没有名称、单位或小数位）。</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is no register value (0 to 65535, or 0x0000 to 0xFFFF).</source>
        <translation>%1：“%2”不是寄存器数值（0 到 65535，或 0x0000 到 0xFFFF）。</translation>
    </message>
    <message>
        <source>%1 has the store bit (0x8000): the drive would keep the value after it is switched off. Give --store-bit to mean it, or write %2. Nothing was sent.</source>
        <translation>%1 带有保存位（0x8000）：变频器断电后仍会保持该数值。如确有此意，请给出 --store-bit，或写入 %2。没有发送任何内容。</translation>
    </message>
    <message>
        <source>Raw registers: written as given, bypassing the database&apos;s checks (limits, read-only, run state).</source>
        <translation>原始寄存器：按给出的值写入，不经过数据库的检查（范围、只读、运行状态）。</translation>
    </message>
    <message>
        <source>%1  %2 written and stored.</source>
        <translation>%1  %2 已写入并保存。</translation>
    </message>
    <message>
        <source>%1  %2 written, not stored.</source>
        <translation>%1  %2 已写入，未保存。</translation>
    </message>
    <message>
        <source>Give table numbers (F0.03) or registers (0x0103), not both.</source>
        <translation>请给出功能码（F0.03）或寄存器（0x0103），不要同时给出。</translation>
    </message>
    <message>
        <source>read --count counts registers from a raw register (0x0103), not parameters.</source>
        <translation>read --count 计的是从原始寄存器（0x0103）起的寄存器个数，不是参数个数。</translation>
    </message>
    <message>
        <source>--store-bit is for raw registers (0x8103=...); a parameter is stored unless --no-store.</source>
        <translation>--store-bit 用于原始寄存器（0x8103=...）；参数会被保存，除非给出 --no-store。</translation>
    </message>
    <message>
        <source>&lt;node&gt;[,node...] [param...]</source>
        <translation>&lt;节点&gt;[,节点...] [参数...]</translation>
    </message>
    <message>
        <source>monitor needs a node, a list of nodes (e.g. 1,5,17), or --project for every drive of the project.</source>
        <translation>monitor 需要一个节点、一个节点列表（例如 1,5,17），或用 --project 监视工程中的全部变频器。</translation>
    </message>
    <message>
        <source>The project %1 has no drive to monitor.</source>
        <translation>工程 %1 中没有可监视的变频器。</translation>
    </message>
    <message>
        <source>Prints the status values (and the given parameters) every period as CSV (--json: one object a line), until interrupted or --count samples. Several nodes, or every drive of the project (--project without a node), give one row per drive per sample, with its node. A sample the drive does not answer is an empty cell; the exit status says so at the end.</source>
        <translation>按周期以 CSV 格式打印状态值（以及给定的参数）（--json：每行一个对象），直到被中断或达到 --count 次采样。给出多个节点，或工程中的全部变频器（--project 且不指定节点）时，每次采样每台变频器一行，并注明其节点。变频器未应答的采样显示为空单元格；结束时的退出状态会说明这一点。</translation>
    </message>
    <message>
        <source>Node %1 did not answer every read: %2 samples have empty cells.</source>
        <translation>节点 %1 并未应答每次读取：%2 次采样有空单元格。</translation>
    </message>
</context>
<context>
    <name>CTovoSoftMainWindow</name>
    <message>
        <source>Param Number</source>
        <translation>参数编号</translation>
    </message>
    <message>
        <source>Param Value</source>
        <translation>参数值</translation>
    </message>
    <message>
        <source>Param Name</source>
        <translation>参数名称</translation>
    </message>
    <message>
        <source>1: Uu1 Under Voltage</source>
        <translation>1: Uu1 欠压</translation>
    </message>
    <message>
        <source>2: OC1 OC on Acc</source>
        <translation>2: OC1 加速过流</translation>
    </message>
    <message>
        <source>3: OC2 OC on Dec</source>
        <translation>3: OC2 减速过流</translation>
    </message>
    <message>
        <source>4: OC3 OC on Const Speed</source>
        <translation>4: OC3 恒速过流</translation>
    </message>
    <message>
        <source>5: Ou1 OV on Acc</source>
        <translation>5: Ou1 加速过压</translation>
    </message>
    <message>
        <source>6: Ou2 OV on Dec</source>
        <translation>6: Ou2 减速过压</translation>
    </message>
    <message>
        <source>7: Ou3 OV on Const Speed</source>
        <translation>7: Ou3 恒速过压</translation>
    </message>
    <message>
        <source>8: GF Short to Ground</source>
        <translation>8: GF 对地短路</translation>
    </message>
    <message>
        <source>9: SC Load Short</source>
        <translation>9: SC 负载短路</translation>
    </message>
    <message>
        <source>10: OH1 Heatsink OverHot</source>
        <translation>10: OH1 散热器过热</translation>
    </message>
    <message>
        <source>11: OL1 Motor Overload</source>
        <translation>11: OL1 电机过载</translation>
    </message>
    <message>
        <source>12: OL2 Drive Overload</source>
        <translation>12: OL2 变频器过载</translation>
    </message>
    <message>
        <source>13: EF0 Serial Comm Timeout</source>
        <translation>13: EF0 串口通讯超时</translation>
    </message>
    <message>
        <source>14: EF1 External Trip</source>
        <translation>14: EF1 外部故障</translation>
    </message>
    <message>
        <source>15: SP1 Input Phase Loss</source>
        <translation>15: SP1 输入缺相</translation>
    </message>
    <message>
        <source>16: SPO Output Phase Loss</source>
        <translation>16: SPO 输出缺相</translation>
    </message>
    <message>
        <source>17: EEP EEPROM Failed</source>
        <translation>17: EEP EEPROM 故障</translation>
    </message>
    <message>
        <source>18: CCF Keypad Timeout</source>
        <translation>18: CCF 键盘通讯超时</translation>
    </message>
    <message>
        <source>19: bCE Brake Unit Fault</source>
        <translation>19: bCE 制动单元故障</translation>
    </message>
    <message>
        <source>20: PCE Param Copy Failed</source>
        <translation>20: PCE 参数拷贝失败</translation>
    </message>
    <message>
        <source>21: IDE Current Feedback Error</source>
        <translation>21: IDE 电流反馈错误</translation>
    </message>
    <message>
        <source>22: ECE Encoder Error</source>
        <translation>22: ECE 编码器故障</translation>
    </message>
    <message>
        <source>23: LC Fast Current Limit Error</source>
        <translation>23: LC 快速限流故障</translation>
    </message>
    <message>
        <source>24: EF2 Terminal Error</source>
        <translation>24: EF2 端子故障</translation>
    </message>
    <message>
        <source>25: PIDE PID Feedback Loss</source>
        <translation>25: PIDE PID 反馈丢失</translation>
    </message>
    <message>
        <source>26: OLP2 Pre-Overload Fault</source>
        <translation>26: OLP2 预过载故障</translation>
    </message>
    <message>
        <source>1: UU Under Voltage</source>
        <translation>1: UU 欠压</translation>
    </message>
    <message>
        <source>2: OLP2 Drive Overload</source>
        <translation>2: OLP2 变频器过载</translation>
    </message>
    <message>
        <source>3: OH2 Heatsink Overhot</source>
        <translation>3: OH2 散热器过热</translation>
    </message>
    <message>
        <source>%1

(caught in %2)</source>
        <translation>%1

（捕获于 %2）</translation>
    </message>
    <message>
        <source>Unknown Error</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>未知错误</translation>
    </message>
    <message>
        <source>An error of an unknown kind occurred.</source>
        <translation>发生了未知类型的错误。</translation>
    </message>
    <message>
        <source>Communication Error</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>通讯错误</translation>
    </message>
    <message>
        <source>Error Code:</source>
        <translation>错误代码：</translation>
    </message>
    <message>
        <source>
Error Message:</source>
        <translation>
错误信息：</translation>
    </message>
    <message>
        <source>Communication Warning</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>通讯警告</translation>
    </message>
    <message>
        <source>Warning Code: </source>
        <translation>警告代码：</translation>
    </message>
    <message>
        <source>
Warning Message:</source>
        <translation>
警告信息：</translation>
    </message>
    <message>
        <source>Communication Message</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>通讯消息</translation>
    </message>
    <message>
        <source>Communication port invalid</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>通讯端口无效</translation>
    </message>
    <message>
        <source>Setup the comm port first!</source>
        <translation>请先设置通讯端口！</translation>
    </message>
    <message>
        <source>No Active Drive</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>没有活动变频器</translation>
    </message>
    <message>
        <source>Set one of the drive as active first</source>
        <translation>请先将一台变频器设为活动变频器</translation>
    </message>
    <message>
        <source>Connection timeout</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>连接超时</translation>
    </message>
    <message>
        <source>Timeout when trying to connect to the drive, please check the comm setting and node address</source>
        <translation>连接变频器超时，请检查通讯设置和节点地址</translation>
    </message>
    <message>
        <source>%1: Unknown fault</source>
        <translation>%1: 未知故障</translation>
    </message>
    <message>
        <source>Running Forward</source>
        <translation>正转运行</translation>
    </message>
    <message>
        <source>Running Reverse</source>
        <translation>反转运行</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>就绪</translation>
    </message>
    <message>
        <source>%1: Unknown warning</source>
        <translation>%1: 未知告警</translation>
    </message>
    <message>
        <source>Error</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>错误</translation>
    </message>
    <message>
        <source>Database File Not Exist</source>
        <translation>数据库文件不存在</translation>
    </message>
    <message>
        <source>Database access error</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>数据库访问错误</translation>
    </message>
    <message>
        <source>Database access error:
 %1</source>
        <translation>数据库访问错误：
 %1</translation>
    </message>
    <message>
        <source>Please select the drive to be deleted</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>请选择要删除的变频器</translation>
    </message>
    <message>
        <source>Please select the drive to be deleted first</source>
        <translation>请先选择要删除的变频器</translation>
    </message>
    <message>
        <source>Do you really want to remove the drive?</source>
        <translation>确定要删除该变频器吗？</translation>
    </message>
    <message>
        <source>Confirm to remove  drive:</source>
        <translation>确认删除变频器：</translation>
    </message>
    <message>
        <source>Selected the drive to be configured</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>请选择要设置的变频器</translation>
    </message>
    <message>
        <source>Selected the drive to be configured first</source>
        <translation>请先选择要设置的变频器</translation>
    </message>
    <message>
        <source>Do you want to disconnect?</source>
        <translation>是否断开连接？</translation>
    </message>
    <message>
        <source>Drive is connected, setup the drive will disconnect it first continue?</source>
        <translation>变频器已连接，设置该变频器会先断开连接，是否继续？</translation>
    </message>
    <message>
        <source>Please Select a drive</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>请选择变频器</translation>
    </message>
    <message>
        <source>Select the drive to be setup first</source>
        <translation>请先选择要设置的变频器</translation>
    </message>
    <message>
        <source>Disconnecting</source>
        <translation>断开连接</translation>
    </message>
    <message>
        <source>Drive is connected, set another drive as active will disconnect from the current drive first, continue?</source>
        <translation>变频器已连接，将其他变频器设为活动变频器会先断开与当前变频器的连接，是否继续？</translation>
    </message>
    <message>
        <source>Failed to save project file</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>保存工程文件失败</translation>
    </message>
    <message>
        <source>Failed to save project file as %1</source>
        <translation>工程文件保存失败：%1</translation>
    </message>
    <message>
        <source>Project Saved successfully!</source>
        <translation>工程保存成功！</translation>
    </message>
    <message>
        <source>Project file is successfully save to </source>
        <translation>工程文件已成功保存到 </translation>
    </message>
    <message>
        <source>Project file incorrect</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>工程文件不正确</translation>
    </message>
    <message>
        <source>Do you want to save the project?</source>
        <translation>是否保存工程？</translation>
    </message>
    <message>
        <source>The project is modified, do you want to save it?</source>
        <translation>工程已修改，是否保存？</translation>
    </message>
    <message>
        <source>Save Project to</source>
        <translation>保存工程到</translation>
    </message>
    <message>
        <source>Save project as</source>
        <translation>工程另存为</translation>
    </message>
    <message>
        <source>Open Project</source>
        <translation>打开工程</translation>
    </message>
    <message>
        <source>Active drive connected, open another project will disconnect and discard the current project, continue?</source>
        <translation>活动变频器已连接，打开其他工程将断开连接并放弃当前工程，是否继续？</translation>
    </message>
    <message>
        <source>Open project</source>
        <translation>打开工程</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Do you really want to exit the application?</source>
        <translation>确定要退出程序吗？</translation>
    </message>
    <message>
        <source>Default:</source>
        <translation>默认值：</translation>
    </message>
    <message>
        <source>
Parameter Description: 
</source>
        <translation>
参数说明：
</translation>
    </message>
    <message>
        <source>Save parameters to file</source>
        <translation>保存参数到文件</translation>
    </message>
    <message>
        <source>Failed to open the file</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>打开文件失败</translation>
    </message>
    <message>
        <source>Load parameters from file</source>
        <translation>从文件加载参数</translation>
    </message>
    <message>
        <source>File: %1
Drive: %2 (%3, node %4)
Records: %5

Write these records to the drive and store them there?</source>
        <translation>文件：%1
变频器：%2（%3，节点 %4）
记录数：%5

将这些记录写入变频器并保存在变频器中吗？</translation>
    </message>
    <message>
        <source>Restore parameters</source>
        <translation>恢复参数</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>未连接</translation>
    </message>
    <message>
        <source>%1 … %2</source>
        <translation>%1 … %2</translation>
    </message>
    <message>
        <source>%1 is outside the limits %2 of %3: it will not be written.</source>
        <translation>%1 超出了 %3 的范围 %2：不会写入。</translation>
    </message>
    <message>
        <source>%1 is not a whole number: it will not be written.</source>
        <translation>%1 不是整数：不会写入。</translation>
    </message>
    <message>
        <source>%1 has more than %2 decimal places: it will not be written.</source>
        <translation>%1 的小数位多于 %2 位：不会写入。</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>未命名</translation>
    </message>
    <message>
        <source>%1[*] - TovoSoft</source>
        <translation>%1[*] - TovoSoft</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>所有文件 (*)</translation>
    </message>
    <message>
        <source>%1: not in the parameter database; the value %2 was dropped</source>
        <translation>%1：参数数据库中没有此参数；已舍弃数值 %2</translation>
    </message>
    <message>
        <source>%1: not in the project file; keeps its default %2</source>
        <translation>%1：工程文件中没有此参数；保持默认值 %2</translation>
    </message>
    <message>
        <source>%1: new in this parameter database; takes its default %2</source>
        <translation>%1：此参数数据库中新增的参数；取默认值 %2</translation>
    </message>
    <message>
        <source>%1: the value %2 is outside %3 to %4; takes its default %5</source>
        <translation>%1：数值 %2 超出 %3 到 %4 的范围；取默认值 %5</translation>
    </message>
    <message>
        <source>The values of %1 parameters did not match the parameter database. All other values were read.</source>
        <translation>有 %1 个参数的数值与参数数据库不符。其余数值均已读入。</translation>
    </message>
    <message>
        <source>The values of %1 parameters did not carry over to the new parameter database. All other values did.</source>
        <translation>有 %1 个参数的数值未能沿用到新的参数数据库。其余数值均已沿用。</translation>
    </message>
    <message>
        <source>... and %1 more (see the details)</source>
        <translation>……另有 %1 项（见详细信息）</translation>
    </message>
    <message>
        <source>Values not matched</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>数值不匹配</translation>
    </message>
    <message>
        <source>Values not carried over</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>数值未沿用</translation>
    </message>
    <message>
        <source>Backing up %1 to %2…</source>
        <translation>正在将 %1 备份到 %2…</translation>
    </message>
    <message>
        <source>Restoring %1 from %2…</source>
        <translation>正在从 %2 恢复 %1…</translation>
    </message>
    <message>
        <source>Connecting to %1 (node %2) on %3…</source>
        <translation>正在通过 %3 连接 %1（节点 %2）…</translation>
    </message>
    <message>
        <source>Limits: %1</source>
        <translation>范围：%1</translation>
    </message>
    <message>
        <source>Port %1, %2 baud, 8%3%4</source>
        <translation>端口 %1，%2 波特，8%3%4</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>（无）</translation>
    </message>
    <message>
        <source>Drive %1 (%2, node %3)</source>
        <translation>变频器 %1（%2，节点 %3）</translation>
    </message>
    <message>
        <source>No active drive</source>
        <translation>没有当前变频器</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>正在连接…</translation>
    </message>
    <message>
        <source>Polling stopped: %1</source>
        <translation>轮询已停止：%1</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>无应答</translation>
    </message>
    <message>
        <source>No answer for %1 s (%2 reads failed): values are stale</source>
        <translation>%1 秒无应答（%2 次读取失败）：数值已过时</translation>
    </message>
    <message>
        <source>Connected, last answer %1 s ago</source>
        <translation>已连接，上次应答于 %1 秒前</translation>
    </message>
    <message>
        <source>Serial port not found</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>找不到串口</translation>
    </message>
    <message>
        <source>The serial port %1 does not exist.

Plug in the serial adapter, or choose another port in Comm Setting, then connect again.</source>
        <translation>串口 %1 不存在。

请插上串口适配器，或在“通讯设置”中选择其他端口，然后重新连接。</translation>
    </message>
    <message>
        <source>Serial port busy</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>串口被占用</translation>
    </message>
    <message>
        <source>The serial port %1 is in use by another program.

Close the program that uses it (another TovoSoft window, a terminal program), or choose another port in Comm Setting, then connect again.</source>
        <translation>串口 %1 正被其他程序使用。

请关闭正在使用它的程序（另一个 TovoSoft 窗口、终端程序等），或在“通讯设置”中选择其他端口，然后重新连接。</translation>
    </message>
    <message>
        <source>No access to the serial port</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>无权访问串口</translation>
    </message>
    <message>
        <source>You are not allowed to open the serial port %1.

On Linux, serial ports belong to the group dialout: add your user to it (sudo usermod -aG dialout $USER), log out and in again, then connect again.</source>
        <translation>您没有打开串口 %1 的权限。

在 Linux 上，串口属于 dialout 用户组：请将您的用户加入该组（sudo usermod -aG dialout $USER），注销并重新登录，然后重新连接。</translation>
    </message>
    <message>
        <source>Cannot open the project file</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>无法打开工程文件</translation>
    </message>
    <message>
        <source>The project file %1 could not be opened.

Check that the file is there and that you may read it.</source>
        <translation>无法打开工程文件 %1。

请检查该文件是否存在，以及您是否有读取它的权限。</translation>
    </message>
    <message>
        <source>%1 is not a TovoSoft project file.

Choose a project file (*.dpj) saved by this version of TovoSoft.</source>
        <translation>%1 不是 TovoSoft 工程文件。

请选择由本版本 TovoSoft 保存的工程文件（*.dpj）。</translation>
    </message>
    <message>
        <source>Project file damaged</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>工程文件已损坏</translation>
    </message>
    <message>
        <source>Parameter database missing</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>缺少参数数据库</translation>
    </message>
    <message>
        <source>The project file %1 holds a drive whose parameter database is not on this computer, and was read only up to that drive.

Install the parameter database in the folder DBFiles, then open the project again.</source>
        <translation>工程文件 %1 中有一台变频器的参数数据库不在本计算机上，文件只读取到该变频器为止。

请将参数数据库安装到 DBFiles 文件夹中，然后重新打开工程。</translation>
    </message>
    <message>
        <source>Connected, waiting for the first answer</source>
        <translation>已连接，等待第一次应答</translation>
    </message>
    <message>
        <source>Select the drive to be compared first</source>
        <translation>请先选择要比较的变频器</translation>
    </message>
    <message>
        <source>Reading %1 for the compare…</source>
        <translation>正在读取 %1 以进行比较…</translation>
    </message>
    <message>
        <source>Compare with a backup file</source>
        <translation>与备份文件比较</translation>
    </message>
    <message>
        <source>Apply to drive</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>应用到变频器</translation>
    </message>
    <message>
        <source>Writing %1 parameters to %2…</source>
        <translation>正在将 %1 个参数写入 %2…</translation>
    </message>
    <message>
        <source>Commissioning report</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>调试报告</translation>
    </message>
    <message>
        <source>Show every parameter?

Yes: every parameter. No: only the parameters that differ from their default.</source>
        <translation>显示全部参数吗？

是：全部参数。否：仅显示与默认值不同的参数。</translation>
    </message>
    <message>
        <source>Save the commissioning report</source>
        <translation>保存调试报告</translation>
    </message>
    <message>
        <source>Scan Bus</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>扫描总线</translation>
    </message>
    <message>
        <source>No serial port is chosen. Choose one in Comm Setting first.</source>
        <translation>尚未选择串口。请先在通讯设置中选择串口。</translation>
    </message>
    <message>
        <source>The scan needs the serial port to itself. Disconnect from %1 and scan?</source>
        <translation>扫描需要独占串口。是否断开与 %1 的连接并开始扫描？</translation>
    </message>
    <message>
        <source>Scanning %1 for drives…</source>
        <translation>正在扫描 %1 上的变频器…</translation>
    </message>
    <message>
        <source>Trend</source>
        <translation>趋势</translation>
    </message>
    <message>
        <source>&amp;Trend</source>
        <translation>趋势(&amp;T)</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>无法写入 %1</translation>
    </message>
    <message>
        <source>Frequency reference</source>
        <translation>频率给定</translation>
    </message>
    <message>
        <source>Output frequency</source>
        <translation>输出频率</translation>
    </message>
    <message>
        <source>Output voltage</source>
        <translation>输出电压</translation>
    </message>
    <message>
        <source>DC bus voltage</source>
        <translation>直流母线电压</translation>
    </message>
    <message>
        <source>Output current</source>
        <translation>输出电流</translation>
    </message>
    <message>
        <source>State word</source>
        <translation>状态字</translation>
    </message>
    <message>
        <source>Fault code</source>
        <translation>故障代码</translation>
    </message>
    <message>
        <source>Warning code</source>
        <translation>告警代码</translation>
    </message>
    <message>
        <source>Remove from trend</source>
        <translation>从趋势中移除</translation>
    </message>
    <message>
        <source>Add to trend</source>
        <translation>添加到趋势</translation>
    </message>
    <message>
        <source>State unknown: no answer</source>
        <translation>状态未知：无应答</translation>
    </message>
    <message>
        <source>Reading the values changed offline from %1…</source>
        <translation>正在从 %1 读取离线修改过的参数…</translation>
    </message>
    <message>
        <source>%1 is outside the limits %2 … %3</source>
        <translation>%1 超出范围 %2 … %3</translation>
    </message>
    <message>
        <source>%1 does not fit the drive&apos;s 16-bit register</source>
        <translation>%1 超出变频器 16 位寄存器的范围</translation>
    </message>
    <message>
        <source>it cannot be written while the drive runs</source>
        <translation>变频器运行时不能写入</translation>
    </message>
    <message>
        <source>the drive&apos;s decimal places for it could not be read</source>
        <translation>无法读取变频器中该参数的小数位数</translation>
    </message>
    <message>
        <source>the drive shows it with %1 decimal places, the project with %2</source>
        <translation>变频器以 %1 位小数显示，工程以 %2 位小数显示</translation>
    </message>
    <message>
        <source>%1 %2: %3 (drive: %4)</source>
        <translation>%1 %2：%3（变频器：%4）</translation>
    </message>
    <message>
        <source>not read</source>
        <translation>未读取</translation>
    </message>
    <message>
        <source>%1 — %2</source>
        <translation>%1 — %2</translation>
    </message>
    <message>
        <source>The project holds values of %1 that were changed offline and that the drive may not hold:</source>
        <translation>工程中 %1 的以下参数在离线时被修改过，变频器中可能不是这些值：</translation>
    </message>
    <message>
        <source>These cannot be written; they take the drive&apos;s values:</source>
        <translation>以下参数不能写入，将采用变频器中的值：</translation>
    </message>
    <message>
        <source>Yes: write them to the drive and store them there.
No: take the drive&apos;s values into the project.
Cancel: do not connect.</source>
        <translation>是：将这些值写入变频器并保存。
否：将变频器中的值取入工程。
取消：不连接。</translation>
    </message>
    <message>
        <source>Values changed offline</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>离线修改的参数</translation>
    </message>
    <message>
        <source>Writing %1 values changed offline to %2…</source>
        <translation>正在将 %1 个离线修改的参数写入 %2…</translation>
    </message>
    <message>
        <source>These values got no good reply from the drive:
%1

Where the drive&apos;s value could be read, the project now holds it; the others stay marked as changed offline.</source>
        <translation>以下参数没有得到变频器的正确应答：
%1

能读取到变频器中数值的参数，工程中现已改为该值；其余参数仍标记为离线修改。</translation>
    </message>
    <message>
        <source>Not a parameter file</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>不是参数文件</translation>
    </message>
    <message>
        <source>%1 cannot be restored: %2

Nothing was written to the drive.</source>
        <translation>无法恢复 %1：%2

没有向变频器写入任何内容。</translation>
    </message>
    <message>
        <source>The project file %1 is damaged and was read only up to the damage: a drive there shows the values read before it, and the details list those that were not read.

The file itself is left as it is. Open a copy of it that is whole, or set the project up again.</source>
        <translation>工程文件 %1 已损坏，只读取到损坏处为止：其中的变频器显示损坏处之前读到的数值，详细信息中列出了未读取的参数。

文件本身保持原样。请打开该文件的完整副本，或重新建立工程。</translation>
    </message>
    <message>
        <source>The project file %1 is damaged: its text is cut short or broken, so nothing of it was read.

The file itself is left as it is. Open a copy of it that is whole, or set the project up again.</source>
        <translation>工程文件 %1 已损坏：其文本被截断或已损坏，因此没有读取其中任何内容。

文件本身保持原样。请打开该文件的完整副本，或重新建立工程。</translation>
    </message>
    <message>
        <source>Capture not read: %1</source>
        <translation>未能读取录波文件：%1</translation>
    </message>
    <message>
        <source>

This changes a decimal-place modifier: the stored values of %1 stay, so they will mean something else (tenfold or a tenth).</source>
        <translation>

这会改变小数位参数：%1 的存储值保持不变，因此其含义将改变（十倍或十分之一）。</translation>
    </message>
    <message>
        <source>Read from the drive</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>从变频器读取</translation>
    </message>
    <message>
        <source>Take into project</source>
        <translation>采用到工程</translation>
    </message>
    <message>
        <source>Reading %1 for the report…</source>
        <translation>正在读取 %1 以生成报告…</translation>
    </message>
    <message>
        <source>Reading the identity of %1 (node %2)…</source>
        <translation>正在读取 %1（节点 %2）的身份…</translation>
    </message>
    <message>
        <source>The project says that %1 is a %2 with parameter database V%3, which describes product number %4 with firmware %5.</source>
        <translation>工程记载 %1 为 %2，参数数据库 V%3，该数据库对应产品编号 %4、固件 %5。</translation>
    </message>
    <message>
        <source>The drive at node %1 reports product number %2 with firmware %3.</source>
        <translation>节点 %1 上的变频器报告产品编号 %2、固件 %3。</translation>
    </message>
    <message>
        <source>The drive at node %1 did not report its identity: %2.</source>
        <translation>节点 %1 上的变频器未报告其身份：%2。</translation>
    </message>
    <message>
        <source>The installed database that fits it is %1 V%2.</source>
        <translation>已安装且与之相符的数据库为 %1 V%2。</translation>
    </message>
    <message>
        <source>No installed parameter database fits it: install the database for product number %1 with firmware %2 to edit it.</source>
        <translation>没有已安装的参数数据库与之相符：请安装产品编号 %1、固件 %2 的数据库后再编辑。</translation>
    </message>
    <message>
        <source>Without its identity, no database can be chosen for it.</source>
        <translation>没有身份信息，无法为其选择数据库。</translation>
    </message>
    <message>
        <source>Read-only: the values are read and shown through the project&apos;s database, whose names, limits and units may not be this drive&apos;s; nothing can be written to the drive, and the project keeps its own values.</source>
        <translation>只读：数值按工程的数据库读取并显示，其名称、限值和单位可能与此变频器不符；不能向变频器写入任何值，工程保留其自身的数值。</translation>
    </message>
    <message>
        <source>Stay connected read-only</source>
        <translation>保持只读连接</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>断开连接</translation>
    </message>
    <message>
        <source>Use the database for this drive (%1 V%2)</source>
        <translation>使用与此变频器相符的数据库（%1 V%2）</translation>
    </message>
    <message>
        <source>The drive does not fit the project&apos;s database</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>变频器与工程的数据库不符</translation>
    </message>
    <message>
        <source>%1, firmware %2, database V%3</source>
        <translation>%1，固件 %2，数据库 V%3</translation>
    </message>
    <message>
        <source>read-only: the drive reports product %1, firmware %2, which %3 V%4 does not describe</source>
        <translation>只读：变频器报告产品 %1、固件 %2，%3 V%4 不对应该变频器</translation>
    </message>
    <message>
        <source>read-only: the drive did not report its identity</source>
        <translation>只读：变频器未报告其身份</translation>
    </message>
    <message>
        <source>%1, database V%2, identity not checked</source>
        <translation>%1，数据库 V%2，未核对身份</translation>
    </message>
    <message>
        <source>Project not saved</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>工程未保存</translation>
    </message>
    <message>
        <source>While connected read-only, the table holds the values of a drive that the project&apos;s database does not describe, and they must not become the project&apos;s. Disconnect first: the project&apos;s own values come back, and it can be saved.</source>
        <translation>只读连接期间，表格中是工程数据库不对应的变频器的数值，这些数值不得成为工程的数值。请先断开连接：工程自身的数值会恢复，之后即可保存。</translation>
    </message>
    <message>
        <source>Drive %1 (node %2): %3</source>
        <translation>变频器 %1（节点 %2）：%3</translation>
    </message>
    <message>
        <source>

TovoSoft keeps asking the drive and shows its values again once it answers; until then they are shown as stale. Disconnect to stop.</source>
        <translation>

TovoSoft 会继续询问变频器，一旦它应答就重新显示其数值；在此之前数值显示为已过时。要停止请断开连接。</translation>
    </message>
    <message>
        <source>Read-only: the drive shows this value but takes none.</source>
        <translation>只读：变频器显示此数值，但不接受写入。</translation>
    </message>
    <message>
        <source>Can be changed only while the drive is stopped.</source>
        <translation>只能在变频器停机时修改。</translation>
    </message>
    <message>
        <source>Belongs to %1, which is not the active drive: set it as active to change this value.</source>
        <translation>属于 %1，它不是活动变频器：请将其设为活动变频器后再修改此数值。</translation>
    </message>
    <message>
        <source>Connected read-only: the drive on the line does not fit the project&apos;s parameter database, so nothing is written to it.</source>
        <translation>只读连接：线路上的变频器与工程的参数数据库不符，因此不会向其写入任何值。</translation>
    </message>
    <message>
        <source>Cannot be changed here: the limits in the parameter database leave no value to choose.</source>
        <translation>无法在此修改：参数数据库中的上下限没有留下可选的数值。</translation>
    </message>
    <message>
        <source>Link lost: no answer for %1 s, asking again every %2 s; values are stale</source>
        <translation>连接中断：%1 秒无应答，每 %2 秒重新询问一次；数值已过时</translation>
    </message>
    <message>
        <source>The drive is running: it will refuse the %1 records of parameters that can be changed only while it is stopped. Stop the drive first to restore every record.</source>
        <translation>变频器正在运行：它将拒绝 %1 条只能在停机时修改的参数记录。请先停止变频器，才能恢复全部记录。</translation>
    </message>
    <message>
        <source>Whether the drive is running is not known: if it is, it will refuse the %1 records of parameters that can be changed only while it is stopped.</source>
        <translation>不知道变频器是否在运行：如果在运行，它将拒绝 %1 条只能在停机时修改的参数记录。</translation>
    </message>
    <message>
        <source>
Log file: %1</source>
        <translation>
日志文件：%1</translation>
    </message>
    <message>
        <source>%1 parameters could not be read; they show as &quot;not read&quot; with the reason, and are never applied.</source>
        <translation>%1 个参数无法读取；它们显示为“未读取”并注明原因，且不会被应用。</translation>
    </message>
    <message>
        <source>Drive: %1 (%2, node %3)
Parameters: %4
Values of: %5

Write the ticked values to the drive and store them there?</source>
        <translation>变频器：%1（%2，节点 %3）
参数数：%4
数值来自：%5

将勾选的数值写入变频器并保存在变频器中吗？</translation>
    </message>
    <message numerus="yes">
        <source>Take %n value(s) of %1 into the project?</source>
        <translation>
            <numerusform>将 %1 的 %n 个数值采用到工程吗？</numerusform>
        </translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>Orange: changed from its default %1</source>
        <translation>橙色：已不同于默认值 %1</translation>
    </message>
    <message>
        <source>Gateway %1</source>
        <translation>网关 %1</translation>
    </message>
    <message>
        <source>Learning what %1 (node %2) reads at once…</source>
        <translation>正在了解 %1（节点 %2）一次可读取多少寄存器…</translation>
    </message>
    <message>
        <source>Reads: one register at a time</source>
        <translation>读取：每次一个寄存器</translation>
    </message>
    <message>
        <source>Reads: up to %1 registers at once, also over missing numbers</source>
        <translation>读取：每次最多 %1 个寄存器，可跨越缺失的参数号</translation>
    </message>
    <message>
        <source>Reads: up to %1 registers at once, stopping at missing numbers</source>
        <translation>读取：每次最多 %1 个寄存器，遇缺失的参数号即止</translation>
    </message>
    <message>
        <source>%1 cannot be written.

Choose another folder or file name, or make sure that you may write there.</source>
        <translation>无法写入 %1。

请选择其他文件夹或文件名，或确认您有权在该处写入。</translation>
    </message>
    <message>
        <source>%1 cannot be opened.

Make sure that the file is there and that you may read it.</source>
        <translation>无法打开 %1。

请确认该文件存在，并且您有权读取它。</translation>
    </message>
    <message>
        <source>The report could not be written to %1.

Choose another folder or file name.</source>
        <translation>报告无法写入 %1。

请选择其他文件夹或文件名。</translation>
    </message>
    <message>
        <source>Plant</source>
        <translation>全厂总览</translation>
    </message>
    <message>
        <source>&amp;Plant</source>
        <translation>全厂总览(&amp;P)</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>离线</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>Waiting for an answer</source>
        <translation>等待应答</translation>
    </message>
    <message>
        <source>No answer</source>
        <translation>无应答</translation>
    </message>
    <message>
        <source>Fault</source>
        <translation>故障</translation>
    </message>
    <message>
        <source>The file is left as it was. Choose another folder or file name, or make sure that you may write there.</source>
        <translation>文件保持原样，未被改动。请选择其他文件夹或文件名，或确认您有权在该处写入。</translation>
    </message>
    <message>
        <source>Menus, dialogs and messages use the new language now. The parameter table&apos;s column headers, the fault and warning texts of the status panel and the plant view, and the names and descriptions of the drives already in the project change when TovoSoft is started again.</source>
        <translation>菜单、对话框和消息现在使用新的语言。参数表的列标题、状态面板和全厂总览的故障和告警文字，以及工程中已有变频器的名称和描述，要在重新启动 TovoSoft 后才会改变。</translation>
    </message>
</context>
<context>
    <name>CTrendView</name>
    <message>
        <source>Time [s]</source>
        <translation>时间 [s]</translation>
    </message>
    <message>
        <source>State / code</source>
        <translation>状态 / 代码</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Reset zoom</source>
        <translation>复位缩放</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>实时</translation>
    </message>
    <message>
        <source>Freeze capture</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>冻结录波</translation>
    </message>
    <message>
        <source>Export CSV…</source>
        <translation>导出 CSV…</translation>
    </message>
    <message>
        <source>Export PNG…</source>
        <translation>导出 PNG…</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>设置…</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>导出…</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Captures</source>
        <translation>故障录波</translation>
    </message>
    <message>
        <source>(no unit)</source>
        <translation>(无单位)</translation>
    </message>
    <message>
        <source>Trip</source>
        <translation>跳闸</translation>
    </message>
    <message>
        <source>%1 s (%2)</source>
        <translation>%1 秒 (%2)</translation>
    </message>
    <message>
        <source>none</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Export CSV</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>导出 CSV</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV 文件 (*.csv)</translation>
    </message>
    <message>
        <source>Export PNG</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>导出 PNG</translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation>PNG 图像 (*.png)</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>无法写入 %1</translation>
    </message>
    <message>
        <source>Delete capture</source>
        <extracomment>Title of an error box; the user guide&apos;s troubleshooting lists every one.</extracomment>
        <translation>删除录波</translation>
    </message>
    <message>
        <source>Delete the capture %1?</source>
        <translation>删除录波 %1？</translation>
    </message>
    <message>
        <source>nothing could be read</source>
        <translation>无法读取数据</translation>
    </message>
    <message>
        <source>The capture is no longer listed, but its file %1 was changed since it was written and is kept.</source>
        <translation>录波已从列表中删除，但其文件 %1 在写入后已被更改，因此予以保留。</translation>
    </message>
    <message>
        <source>Manual freeze</source>
        <translation>手动冻结</translation>
    </message>
    <message>
        <source>%1, %2 to %3</source>
        <translation>%1，%2 至 %3</translation>
    </message>
    <message>
        <source>%1 did not succeed.

Make sure that the folder is there and that you may write there, then try again.</source>
        <translation>%1未成功。

请确认文件夹存在并且您有权在该处写入，然后重试。</translation>
    </message>
</context>
<context>
    <name>CValueText</name>
    <message>
        <source>%1 … %2</source>
        <translation>%1 … %2</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is not a value of up to four hexadecimal digits.</source>
        <translation>%1：“%2”不是最多四位的十六进制数值。</translation>
    </message>
    <message>
        <source>%1: %2 is outside the limits %3 (each digit between the limits&apos; digits).</source>
        <translation>%1：%2 超出范围 %3（每一位都须在范围的对应位之间）。</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is not a number.</source>
        <translation>%1：“%2”不是数字。</translation>
    </message>
    <message>
        <source>%1: %2 is not a whole number.</source>
        <translation>%1：%2 不是整数。</translation>
    </message>
    <message>
        <source>%1: %2 has more than %3 decimal places.</source>
        <translation>%1：%2 的小数位多于 %3 位。</translation>
    </message>
    <message>
        <source>%1: %2 is outside the limits %3.</source>
        <translation>%1：%2 超出范围 %3。</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is neither a number nor the name of a choice. The choices: %3.</source>
        <translation>%1：“%2”既不是数字，也不是任何选项的名称。可选项：%3。</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; begins more than one name (%3); give more of it or the number. The choices: %4.</source>
        <translation>%1：“%2”是多个名称的开头（%3）；请多输入一些或输入数字。可选项：%4。</translation>
    </message>
</context>
<context>
    <name>CommConfig</name>
    <message>
        <source>Comm Setting</source>
        <translation>通讯设置</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>Baudrate</source>
        <translation>波特率</translation>
    </message>
    <message>
        <source>Stopbits</source>
        <translation>停止位</translation>
    </message>
    <message>
        <source>Parity</source>
        <translation>校验</translation>
    </message>
    <message>
        <source>Timeout</source>
        <translation>超时</translation>
    </message>
    <message>
        <source>s</source>
        <translation>秒</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>连接方式</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>主机</translation>
    </message>
    <message>
        <source>TCP port</source>
        <translation>TCP 端口</translation>
    </message>
    <message>
        <source>Framing</source>
        <translation>帧格式</translation>
    </message>
</context>
<context>
    <name>CompareDialog</name>
    <message>
        <source>Compare parameters</source>
        <translation>比较参数</translation>
    </message>
    <message>
        <source>Drive:</source>
        <translation>变频器：</translation>
    </message>
    <message>
        <source>A:</source>
        <translation>A：</translation>
    </message>
    <message>
        <source>Compare</source>
        <translation>比较</translation>
    </message>
    <message>
        <source>B:</source>
        <translation>B：</translation>
    </message>
    <message>
        <source>Search by number or name</source>
        <translation>按编号或名称搜索</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>编号</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>单位</translation>
    </message>
    <message>
        <source>Value A</source>
        <translation>数值 A</translation>
    </message>
    <message>
        <source>Value B</source>
        <translation>数值 B</translation>
    </message>
    <message>
        <source>Tick shown differences</source>
        <translation>勾选显示的差异</translation>
    </message>
    <message>
        <source>Untick all</source>
        <translation>全部取消勾选</translation>
    </message>
    <message>
        <source>Apply to drive…</source>
        <translation>应用到变频器…</translation>
    </message>
    <message>
        <source>Take into project</source>
        <translation>采用到工程</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Can it be applied?</source>
        <translation>能否应用？</translation>
    </message>
</context>
<context>
    <name>DriveSetting</name>
    <message>
        <source>Drive Setting</source>
        <translation>变频器设置</translation>
    </message>
    <message>
        <source>DriveType</source>
        <translation>变频器型号</translation>
    </message>
    <message>
        <source>Drive Name</source>
        <translation>变频器名称</translation>
    </message>
    <message>
        <source>Param Version</source>
        <translation>参数版本</translation>
    </message>
    <message>
        <source>Node Address</source>
        <translation>节点地址</translation>
    </message>
</context>
<context>
    <name>Help</name>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head&gt;&lt;style type=&quot;text/css&quot;&gt;td { white-space: nowrap; }&lt;/style&gt;&lt;/head&gt;&lt;body&gt;
&lt;p style=&quot;margin-top:6px; margin-bottom:10px;&quot;&gt;&lt;span style=&quot;font-size:large; font-weight:600;&quot;&gt;Error code Mapping: &lt;/span&gt;&lt;/p&gt;
&lt;table border=&quot;1&quot; cellspacing=&quot;0&quot; cellpadding=&quot;3&quot;&gt;
&lt;tr&gt;&lt;td&gt;&lt;span style=&quot;font-weight:600;&quot;&gt;Generic Error Code&lt;/span&gt;&lt;/td&gt;&lt;td&gt;&lt;span style=&quot;font-weight:600;&quot;&gt;Modbus Error Code&lt;/span&gt;&lt;/td&gt;&lt;td&gt;&lt;span style=&quot;font-weight:600;&quot;&gt;Error Message&lt;/span&gt;&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;0&lt;/td&gt;&lt;td&gt;0&lt;/td&gt;&lt;td&gt;OK&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;1&lt;/td&gt;&lt;td&gt;2&lt;/td&gt;&lt;td&gt;Not Exist&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;2&lt;/td&gt;&lt;td&gt;0x24&lt;/td&gt;&lt;td&gt;Transmission Error&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;3&lt;/td&gt;&lt;td&gt;0x21&lt;/td&gt;&lt;td&gt;Out of Range&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;4&lt;/td&gt;&lt;td&gt;0x22&lt;/td&gt;&lt;td&gt;Security&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;5&lt;/td&gt;&lt;td&gt;0x23&lt;/td&gt;&lt;td&gt;Operation Not Allowed as Improper Status&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;6&lt;/td&gt;&lt;td&gt;1&lt;/td&gt;&lt;td&gt;Unknown Request&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;7&lt;/td&gt;&lt;td&gt;3&lt;/td&gt;&lt;td&gt;Invalid Request&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;254(0xFE)&lt;/td&gt;&lt;td&gt;&lt;/td&gt;&lt;td&gt;Timeout&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;255(0xFF)&lt;/td&gt;&lt;td&gt;&lt;/td&gt;&lt;td&gt;Unknown Error&lt;/td&gt;&lt;/tr&gt;
&lt;/table&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head&gt;&lt;style type=&quot;text/css&quot;&gt;td { white-space: nowrap; }&lt;/style&gt;&lt;/head&gt;&lt;body&gt;
&lt;p style=&quot;margin-top:6px; margin-bottom:10px;&quot;&gt;&lt;span style=&quot;font-size:large; font-weight:600;&quot;&gt;错误代码对照表：&lt;/span&gt;&lt;/p&gt;
&lt;table border=&quot;1&quot; cellspacing=&quot;0&quot; cellpadding=&quot;3&quot;&gt;
&lt;tr&gt;&lt;td&gt;&lt;span style=&quot;font-weight:600;&quot;&gt;通用错误代码&lt;/span&gt;&lt;/td&gt;&lt;td&gt;&lt;span style=&quot;font-weight:600;&quot;&gt;Modbus 错误代码&lt;/span&gt;&lt;/td&gt;&lt;td&gt;&lt;span style=&quot;font-weight:600;&quot;&gt;错误信息&lt;/span&gt;&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;0&lt;/td&gt;&lt;td&gt;0&lt;/td&gt;&lt;td&gt;正常&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;1&lt;/td&gt;&lt;td&gt;2&lt;/td&gt;&lt;td&gt;不存在&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;2&lt;/td&gt;&lt;td&gt;0x24&lt;/td&gt;&lt;td&gt;传输错误&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;3&lt;/td&gt;&lt;td&gt;0x21&lt;/td&gt;&lt;td&gt;超出范围&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;4&lt;/td&gt;&lt;td&gt;0x22&lt;/td&gt;&lt;td&gt;安全限制&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;5&lt;/td&gt;&lt;td&gt;0x23&lt;/td&gt;&lt;td&gt;当前状态不允许此操作&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;6&lt;/td&gt;&lt;td&gt;1&lt;/td&gt;&lt;td&gt;未知请求&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;7&lt;/td&gt;&lt;td&gt;3&lt;/td&gt;&lt;td&gt;无效请求&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;254(0xFE)&lt;/td&gt;&lt;td&gt;&lt;/td&gt;&lt;td&gt;超时&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;255(0xFF)&lt;/td&gt;&lt;td&gt;&lt;/td&gt;&lt;td&gt;未知错误&lt;/td&gt;&lt;/tr&gt;
&lt;/table&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>TovoSoft</source>
        <translation>TovoSoft</translation>
    </message>
    <message>
        <source>Idle</source>
        <translation>空闲</translation>
    </message>
    <message>
        <source>Frequency Reference</source>
        <translation>频率给定</translation>
    </message>
    <message>
        <source>Frequency Feedback/Output</source>
        <translation>反馈/输出频率</translation>
    </message>
    <message>
        <source>Output Voltage</source>
        <translation>输出电压</translation>
    </message>
    <message>
        <source>DC Bus</source>
        <translation>直流母线电压</translation>
    </message>
    <message>
        <source>Output Current</source>
        <translation>输出电流</translation>
    </message>
    <message>
        <source>Ones</source>
        <translation>个位</translation>
    </message>
    <message>
        <source>Tens</source>
        <translation>十位</translation>
    </message>
    <message>
        <source>Hundreds</source>
        <translation>百位</translation>
    </message>
    <message>
        <source>Thousands</source>
        <translation>千位</translation>
    </message>
    <message>
        <source>&amp;Project</source>
        <translation>工程(&amp;P)</translation>
    </message>
    <message>
        <source>&amp;Drive</source>
        <translation>变频器(&amp;D)</translation>
    </message>
    <message>
        <source>Pa&amp;rameter</source>
        <translation>参数(&amp;R)</translation>
    </message>
    <message>
        <source>Comm &amp;Setting</source>
        <translation>通讯设置(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message>
        <source>&amp;Language (Restart required)</source>
        <translation>语言（重启后生效）(&amp;L)</translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation>工具栏</translation>
    </message>
    <message>
        <source>&amp;New Project...</source>
        <translation>新建工程(&amp;N)...</translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <translation>Ctrl+N</translation>
    </message>
    <message>
        <source>&amp;Open Project...</source>
        <translation>打开工程(&amp;O)...</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>&amp;Save Project...</source>
        <translation>保存工程(&amp;S)...</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>Save Project &amp;As...</source>
        <translation>工程另存为(&amp;A)...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>退出(&amp;X)</translation>
    </message>
    <message>
        <source>Close Project</source>
        <translation>关闭工程</translation>
    </message>
    <message>
        <source>&amp;Add Drive...</source>
        <translation>添加变频器(&amp;A)...</translation>
    </message>
    <message>
        <source>Alt+A</source>
        <translation>Alt+A</translation>
    </message>
    <message>
        <source>&amp;Remove Drive...</source>
        <translation>删除变频器(&amp;R)...</translation>
    </message>
    <message>
        <source>&amp;Connect</source>
        <translation>连接(&amp;C)</translation>
    </message>
    <message>
        <source>Alt+C</source>
        <translation>Alt+C</translation>
    </message>
    <message>
        <source>Drive &amp;Setting...</source>
        <translation>变频器设置(&amp;S)...</translation>
    </message>
    <message>
        <source>Set As Ac&amp;tive</source>
        <translation>设为当前(&amp;T)</translation>
    </message>
    <message>
        <source>Set Drive As Active</source>
        <translation>将变频器设为当前</translation>
    </message>
    <message>
        <source>&amp;SaveParamsToFile...</source>
        <translation>保存参数到文件(&amp;S)...</translation>
    </message>
    <message>
        <source>&amp;LoadParamsToDrive</source>
        <translation>下载参数到变频器(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Help...</source>
        <translation>帮助(&amp;H)...</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>关于(&amp;A)...</translation>
    </message>
    <message>
        <source>&amp;Comm Setting</source>
        <translation>通讯设置(&amp;C)</translation>
    </message>
    <message>
        <source>Comm Setting</source>
        <translation>通讯设置</translation>
    </message>
    <message>
        <source>Compare…</source>
        <translation>比较…</translation>
    </message>
    <message>
        <source>Commissioning report of the drive…</source>
        <translation>变频器调试报告…</translation>
    </message>
    <message>
        <source>Commissioning report of the project…</source>
        <translation>工程调试报告…</translation>
    </message>
    <message>
        <source>Scan &amp;Bus…</source>
        <translation>扫描总线(&amp;B)…</translation>
    </message>
    <message>
        <source>Find the drives that answer on the serial line, and their node addresses and port settings</source>
        <translation>查找串行线路上应答的变频器及其节点地址和串口设置</translation>
    </message>
</context>
<context>
    <name>ScanDialog</name>
    <message>
        <source>Scan Bus</source>
        <translation>扫描总线</translation>
    </message>
    <message>
        <source>What to scan</source>
        <translation>扫描范围</translation>
    </message>
    <message>
        <source>Serial port:</source>
        <translation>串口：</translation>
    </message>
    <message>
        <source>Baud rates:</source>
        <translation>波特率：</translation>
    </message>
    <message>
        <source>Parities:</source>
        <translation>校验方式：</translation>
    </message>
    <message>
        <source>Nodes:</source>
        <translation>节点地址：</translation>
    </message>
    <message>
        <source>to</source>
        <translation>至</translation>
    </message>
    <message>
        <source>Stop bits:</source>
        <translation>停止位：</translation>
    </message>
    <message>
        <source>Wait per node:</source>
        <translation>每个节点地址的等待时间：</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> 毫秒</translation>
    </message>
    <message>
        <source>At 9600 baud; slower rates wait longer by the longer wire time.</source>
        <translation>指 9600 波特率时；较低波特率按更长的传输时间相应延长等待。</translation>
    </message>
    <message>
        <source>&amp;Start Scan</source>
        <translation>开始扫描(&amp;S)</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Node</source>
        <translation>节点地址</translation>
    </message>
    <message>
        <source>Baud rate</source>
        <translation>波特率</translation>
    </message>
    <message>
        <source>Parity</source>
        <translation>校验</translation>
    </message>
    <message>
        <source>Answer</source>
        <translation>应答</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>&amp;Add Ticked Drives</source>
        <translation>添加勾选的变频器(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Use the Selected Drive&apos;s Port Settings</source>
        <translation>使用所选变频器的串口设置(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>关闭(&amp;C)</translation>
    </message>
    <message>
        <source>Reports</source>
        <translation>报告身份</translation>
    </message>
</context>
<context>
    <name>TrendSettings</name>
    <message>
        <source>Trend Settings</source>
        <translation>趋势设置</translation>
    </message>
    <message>
        <source>Recording length</source>
        <translation>记录时长</translation>
    </message>
    <message>
        <source> min</source>
        <translation> 分钟</translation>
    </message>
    <message>
        <source>Before a trip</source>
        <translation>跳闸前</translation>
    </message>
    <message>
        <source> s</source>
        <translation> 秒</translation>
    </message>
    <message>
        <source>After a trip</source>
        <translation>跳闸后</translation>
    </message>
</context>
</TS>
